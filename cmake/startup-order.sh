#!/bin/bash
# Writes cmake/startup-order.txt: the functions of the kit's libraries and
# the server that a fresh server runs from its start until it idles, its
# first answer to a sender included ('bwGS', as bench_server_sender asks),
# on the x11 display (when DISPLAY names one) and on the headless display. The
# kit's libraries and programs are linked with their code in that order
# (KitOptions.cmake), so the code a server runs at start lies together and
# the rest is not read into memory until it is needed.
#
#   cmake/startup-order.sh BUILD    (a Release build; needs valgrind)
set -eu
build=$(cd "${1:?usage: cmake/startup-order.sh BUILD}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

profile() { # profile BACKEND: a callgrind profile of a fresh server
	local home="$work/home-$1"
	mkdir -p "$home/run" && chmod 700 "$home/run"
	export HOME=$home XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/config KIT_BACKEND=$1
	valgrind --tool=callgrind --callgrind-out-file="$work/$1.out" \
		"$build/server/Bellwether" >/dev/null 2>&1 &
	local server=$!
	for _ in $(seq 100); do
		"$build/kit/tools/hey/hey" --timeout 5 application/x-vnd.orrery.Bellwether bwGS \
			>/dev/null 2>&1 && break
		sleep 0.2
	done
	sleep 3
	kill $server && wait $server 2>/dev/null || true
	callgrind_annotate --threshold=100 "$work/$1.out" >>"$work/functions.txt"
}
profile headless
[ -n "${DISPLAY:-}" ] && profile x11

# The functions run, as "object<TAB>demangled name", then each object's
# mangled names of those.
sed -nE 's/^ *[0-9,]+ \([^)]*\) +[^:]*:(.*) \[(.*(libkit_[a-z0-9_]+\.so[.0-9]*|server\/Bellwether))\]$/\2\t\1/p' \
	"$work/functions.txt" | sort -u >"$work/used.txt"
cut -f1 "$work/used.txt" | sort -u | while read -r object; do
	nm --defined-only "$object" | awk '$2 ~ /^[tTwW]$/ {print $3}' >"$work/mangled.txt"
	c++filt <"$work/mangled.txt" | paste "$work/mangled.txt" - |
		awk -F'\t' -v object="$object" 'NR == FNR {if ($1 == object) used[$2] = 1; next}
			($2 in used) {print $1}' "$work/used.txt" -
done >"$here/startup-order.txt"
echo "$(wc -l <"$here/startup-order.txt") functions in $here/startup-order.txt"
