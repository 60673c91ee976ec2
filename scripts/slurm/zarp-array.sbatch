#!/usr/bin/env bash
# One shard of a repeated-event run per task of a Slurm job array.
#
#   sbatch --array=0-<n-1> zarp-array.sbatch OUTDIR PARAMFILE [zarp-batch simulate options...]
#
# Task i of n runs `zarp-batch simulate PARAMFILE --parallel-streams --shard i/n` into OUTDIR/shard-i;
# `zarp-batch merge` (submit.sh queues it after the array) puts the shards together into the result
# of the whole run. The array must be numbered from 0. ZARP_BATCH names the program when it is not
# on the PATH.
#SBATCH --job-name=zarp-shard
#SBATCH --ntasks=1
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: sbatch --array=0-<n-1> $0 OUTDIR PARAMFILE [zarp-batch simulate options...]" >&2
    exit 2
fi
if [ -z "${SLURM_ARRAY_TASK_ID:-}" ] || [ -z "${SLURM_ARRAY_TASK_COUNT:-}" ]; then
    echo "zarp-array.sbatch: not a task of a job array (submit with sbatch --array=0-<n-1>)" >&2
    exit 2
fi
if [ "${SLURM_ARRAY_TASK_MIN:-0}" != 0 ]; then
    echo "zarp-array.sbatch: the array must be numbered 0..n-1 (it starts at $SLURM_ARRAY_TASK_MIN)" >&2
    exit 2
fi

out=$1
param=$2
shift 2
exec "${ZARP_BATCH:-zarp-batch}" simulate "$param" --parallel-streams \
    --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" --out "$out/shard-$SLURM_ARRAY_TASK_ID" "$@"
