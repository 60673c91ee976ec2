#!/usr/bin/env bash
# A real single-node Slurm cluster on this machine, for as long as the test runs: munged with a key
# of its own, slurmctld and slurmd on a minimal slurm.conf in a temporary folder. It runs a sharded
# run as a 4-task job array plus the dependent merge job (scripts/slurm/submit.sh) and checks that the
# merged result is the result of the same run in one piece. Every daemon is stopped and the folder
# removed on the way out, whatever happened.
#
#   slurm_cluster_test.sh ZARP_BATCH SOURCE_DIR
#
# Exit 77 (skipped) without root or without the Slurm and munge programs.
set -euo pipefail

batch=$(realpath "$1")
src=$(realpath "$2")
say() { echo "slurm test: $*" >&2; }

if [ "$(id -u)" -ne 0 ]; then
    say "needs root to start the daemons; skipped"
    exit 77
fi
for p in munged slurmctld slurmd sbatch squeue sinfo; do
    if ! command -v "$p" >/dev/null; then
        say "$p not installed (scripts/install_deps.sh installs it); skipped"
        exit 77
    fi
done

T=$(mktemp -d /tmp/zarp-slurm.XXXXXX)
chmod 700 "$T"
pids=()
cleanup() {
    local rc=$?
    set +e
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    if [ $rc -ne 0 ] && [ $rc -ne 77 ]; then
        for f in "$T"/*.log "$T"/run/*.log; do [ -f "$f" ] && { echo "== $f" >&2; tail -n 30 "$f" >&2; }; done
    fi
    rm -rf "$T"
    exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The set-up, and the same run in one piece.
"$batch" defaults --out "$T/setup" --name setup.ini --seed 4711
run_opts=(--events 40 --seed 99 --quiet)
"$batch" simulate "$T/setup/setup.ini" --parallel-streams "${run_opts[@]}" --out "$T/whole"

# munge with a key of the test's own.
dd if=/dev/urandom of="$T/munge.key" bs=1024 count=1 status=none
chmod 400 "$T/munge.key"
munged --foreground --force --key-file="$T/munge.key" --socket="$T/munge.sock" \
    --pid-file="$T/munged.pid" --log-file="$T/munged.log" --seed-file="$T/munged.seed" 2>>"$T/munged.log" &
pids+=($!)
for _ in $(seq 50); do [ -S "$T/munge.sock" ] && break; sleep 0.1; done
[ -S "$T/munge.sock" ] || { say "munged did not start"; exit 1; }

ports=($(python3 -c 'import socket
s=[socket.socket() for _ in range(2)]
[x.bind(("127.0.0.1",0)) for x in s]
print(*[x.getsockname()[1] for x in s])'))
host=$(hostname -s)
mkdir -p "$T/state" "$T/spool"
cat >"$T/slurm.conf" <<CONF
ClusterName=zarptest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$T/munge.sock
StateSaveLocation=$T/state
SlurmdSpoolDir=$T/spool
SlurmctldPidFile=$T/slurmctld.pid
SlurmdPidFile=$T/slurmd.pid
SlurmctldLogFile=$T/slurmctld.log
SlurmdLogFile=$T/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
MailProg=/bin/true
NodeName=$host NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=zarp Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$T/slurm.conf"
slurmctld -D -i -f "$SLURM_CONF" 2>>"$T/slurmctld.log" &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$host" 2>>"$T/slurmd.log" &
pids+=($!)
state=""
for _ in $(seq 100); do
    state=$(sinfo -h -o %T 2>/dev/null || true)
    [ "$state" = idle ] && break
    sleep 0.3
done
[ "$state" = idle ] || { say "the node did not come up (state '$state')"; exit 1; }

# The sharded run and its merge through the submission script.
read -r array merge < <(bash "$src/scripts/slurm/submit.sh" -n 4 -o "$T/run" -b "$batch" \
    "$T/setup/setup.ini" "${run_opts[@]}")
say "array job $array, merge job $merge"
for _ in $(seq 600); do
    [ -z "$(squeue -h -j "$array,$merge" 2>/dev/null)" ] && break
    sleep 0.2
done
[ -z "$(squeue -h -j "$array,$merge" 2>/dev/null)" ] || { say "jobs still queued after 2 minutes"; exit 1; }

for i in 0 1 2 3; do
    [ -f "$T/run/shard-$i/shard-$i-of-4.zps" ] || { say "shard $i wrote no shard file"; exit 1; }
done
[ -f "$T/run/merged/SingleLocation.dat" ] || { say "the merge wrote no result"; exit 1; }
cmp "$T/whole/SingleLocation.dat" "$T/run/merged/SingleLocation.dat"
# The set-up beside the result: the same but for the time it was written.
for f in "$T/whole"/*.ini; do
    cmp <(sed 3d "$f") <(sed 3d "$T/run/merged/$(basename "$f")")
done
say "merged result of 4 shards equals the run in one piece"
