#!/usr/bin/env bash
# Compares the token scan with ccusage 20.0.24 (a native peer, run as a black box) on one corpus:
# wall time (best of several runs, page cache warm) and the Claude Code totals per UTC day, where our
# input is ccusage's input + cache creation + cache read.
#
#   bench/token_scan_compare.sh [CORPUS]
#
# Without CORPUS a fresh ~200 MB corpus is generated in a temporary folder. The peer is installed from
# the npm registry into a temporary folder and removed afterwards. Run by hand only, never in CI.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
tool="${TOKEN_SCAN:-$here/build/bench/bench_quota_token_scan}"
runs="${RUNS:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

corpus="${1:-}"
if [ -z "$corpus" ]; then
  corpus="$work/corpus"
  "$tool" --generate "$corpus" 200
fi
echo "corpus: $corpus ($(du -sh "$corpus" | cut -f1))"

echo "installing ccusage 20.0.24 into $work/peer"
npm install --silent --no-audit --no-fund --prefix "$work/peer" \
  ccusage@20.0.24 @ccusage/ccusage-linux-x64@20.0.24 >/dev/null
peer="$work/peer/node_modules/.bin/ccusage"

# Warm the page cache.
cat "$corpus"/projects/*/*.jsonl >/dev/null

best() { sort -n | head -1; }
ours_times=()
ours_process=()
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  "$tool" "$corpus" >"$work/ours.json"
  end=$(date +%s.%N)
  ours_times+=("$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["seconds"])' "$work/ours.json")")
  ours_process+=("$(python3 -c "print($end - $start)")")
done
peer_times=()
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  CLAUDE_CONFIG_DIR="$corpus" TZ=UTC "$peer" daily --json --offline >"$work/peer.json"
  end=$(date +%s.%N)
  peer_times+=("$(python3 -c "print($end - $start)")")
done

python3 - "$work/ours.json" "$work/peer.json" "$(printf '%s\n' "${ours_times[@]}" | best)" \
  "$(printf '%s\n' "${peer_times[@]}" | best)" "$(printf '%s\n' "${ours_process[@]}" | best)" <<'EOF'
import json, sys
ours = json.load(open(sys.argv[1]))
peer = json.load(open(sys.argv[2]))
ours_s, peer_s = float(sys.argv[3]), float(sys.argv[4])
print(f"token scan: {ours_s:.3f} s (whole scan, best run), {float(sys.argv[5]):.3f} s process wall, peak RSS {ours['peakRssKB'] / 1024:.1f} MB")
print(f"ccusage:    {peer_s:.3f} s (process wall time, best run)")
print(f"ratio:      {ours_s / peer_s:.2f} of the peer's time")
claude = ours["daily"].get("claude", {})
days = {d.get("date", d.get("period")): d for d in peer.get("daily", [])}
same = True
for day in sorted(set(claude) | set(days)):
    a = claude.get(day, {"input": 0, "cached": 0, "output": 0})
    d = days.get(day, {})
    b = {"input": d.get("inputTokens", 0) + d.get("cacheCreationTokens", 0) + d.get("cacheReadTokens", 0),
         "cached": d.get("cacheReadTokens", 0), "output": d.get("outputTokens", 0)}
    mark = "" if a == b else "   <- differs"
    same = same and a == b
    print(f"{day}: ours {a['input']}/{a['cached']}/{a['output']}  ccusage {b['input']}/{b['cached']}/{b['output']}{mark}")
print("per-day Claude totals:", "equal" if same else "DIFFERENT")
EOF
