#!/usr/bin/env bash
# Installs the pinned agents from the npm registry into DIR (an npm prefix outside the checkout), once:
# a DIR that already holds both versions is left as it is.
#   install-agents.sh DIR PACKAGE@VERSION...
set -euo pipefail
dir=$1
shift

installed() {
  local package=$1 name version
  name=${package%@*}
  version=${package##*@}
  [ -f "$dir/node_modules/$name/package.json" ] &&
    grep -q "\"version\": *\"$version\"" "$dir/node_modules/$name/package.json"
}

missing=()
for package in "$@"; do
  installed "$package" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "agents: $* already in $dir"
  exit 0
fi

command -v npm >/dev/null || { echo "agents: npm is not installed (scripts/setup-deps.sh installs it)" >&2; exit 1; }
mkdir -p "$dir"
for package in "${missing[@]}"; do
  # One package at a time, so a failure names the package that could not be fetched.
  if ! npm install --prefix "$dir" --no-audit --no-fund --loglevel=error "$package"; then
    echo "agents: could not install $package from the npm registry into $dir" >&2
    exit 1
  fi
  installed "$package" || { echo "agents: $package did not end up in $dir" >&2; exit 1; }
done
echo "agents: installed ${missing[*]} into $dir"
