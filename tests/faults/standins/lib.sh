# shellcheck shell=bash disable=SC2034  # the stand-ins read these
# Shared by the broken-brox stand-ins; sourced, never run on its own.
# Each stand-in runs the real brox (BROX_REAL, set by the fault driver) and
# breaks exactly one of its promises around that run.

set -u
: "${BROX_REAL:?the fault driver sets BROX_REAL to the real brox}"

home=${ZUB_HOME:?}
sentinel="$home/last-seen-version.json"
installed=${ZUB_OVERRIDE_PKG_VERSION:-}
subcommand=${1:-}
rc=0

# The real brox with the stand-in's own arguments and standard input; its
# exit code lands in rc.
run_real() {
    "$BROX_REAL" "$@"
    rc=$?
}

# The real brox fed `$1` as its standard input instead of ours.
run_real_with_input() {
    local input=$1
    shift
    printf '%s' "$input" | "$BROX_REAL" "$@"
    rc=${PIPESTATUS[1]}
}

# Every perch spool that holds a version-change row, one path a line.
announcing_spools() {
    local db n
    for db in "$home"/broxery/*/spool.db; do
        [ -f "$db" ] || continue
        n=$(sqlite3 "$db" "SELECT COUNT(*) FROM messages WHERE from_id = 'version-change'") || continue
        [ "$n" -gt 0 ] && printf '%s\n' "$db"
    done
    return 0
}

# Runs one SQL statement on every announcing spool.
alter_announcing_spools() {
    local db
    announcing_spools | while IFS= read -r db; do
        sqlite3 "$db" "$1"
    done
}

# `$1` as an SQL string literal.
sql_text() {
    printf "'%s'" "${1//\'/\'\'}"
}

# Whether the plugin's changelog lacks an entry for the installed version.
changelog_lacks_installed_entry() {
    ! grep -qF "## [$installed]" "${ZERIRA_PLUGIN_ROOT:-$home}/CHANGELOG.md" 2>/dev/null
}
