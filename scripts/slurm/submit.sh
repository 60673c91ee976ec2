#!/usr/bin/env bash
# Submits a sharded repeated-event run to Slurm: a job array of N shards and a merge job that runs
# when every shard has finished well. Prints the two job ids.
#
#   scripts/slurm/submit.sh -n N -o OUTDIR [-b ZARP_BATCH] [-a SBATCH_ARG]... PARAMFILE [simulate options]
#
# The shards write OUTDIR/shard-<i>, the merge writes the run's result files into OUTDIR/merged; each
# -a passes one argument to both sbatch calls (-a --partition=long -a --time=2:00:00).
# Example: submit.sh -n 16 -o /scratch/run7 setup.ini --events 10000 --threads 4
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
n=""
out=""
batch="${ZARP_BATCH:-$(command -v zarp-batch || true)}"
sbatch_opts=()

usage() {
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

while getopts "n:o:b:a:h" opt; do
    case $opt in
        n) n=$OPTARG ;;
        o) out=$OPTARG ;;
        b) batch=$OPTARG ;;
        a) sbatch_opts+=("$OPTARG") ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ -n "$n" ] && [ -n "$out" ] && [ $# -ge 1 ] || usage
if ! [[ "$n" =~ ^[1-9][0-9]*$ ]]; then
    echo "submit.sh: -n wants a positive number of shards, not '$n'" >&2
    exit 2
fi
if [ -z "$batch" ] || [ ! -x "$batch" ]; then
    echo "submit.sh: zarp-batch not found (put it on the PATH, set ZARP_BATCH or give -b)" >&2
    exit 2
fi
batch="$(cd "$(dirname "$batch")" && pwd)/$(basename "$batch")"
param="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
mkdir -p "$out"
out="$(cd "$out" && pwd)"

array=$(sbatch --parsable "${sbatch_opts[@]}" --array="0-$((n - 1))" --output="$out/shard-%a.log" \
    --export="ALL,ZARP_BATCH=$batch" "$here/zarp-array.sbatch" "$out" "$param" "$@")
array=${array%%;*}
merge=$(sbatch --parsable "${sbatch_opts[@]}" --job-name=zarp-merge --dependency="afterok:$array" \
    --kill-on-invalid-dep=yes --output="$out/merge.log" \
    --wrap="exec '$batch' merge --out '$out/merged' $(for i in $(seq 0 $((n - 1))); do printf "'%s' " "$out/shard-$i"; done)")
merge=${merge%%;*}
echo "$array $merge"
