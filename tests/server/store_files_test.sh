#!/bin/bash
# velmorant-server's files as a teacher's machine leaves them, from the
# command line:
#   - the store and its -wal/-shm are 0600 under umask 000, 0640 with
#     --group (a group that does not exist is named), and an existing store
#     others could read is tightened;
#   - a learner's row keeps the code's PBKDF2 under the store's salt and
#     nothing else derived from it (no bucket);
#   - a sign-in or a session while the store fails is answered 503, not as
#     a wrong code or no session;
#   - a TLS key or LRS password file others can read is refused;
#   - --learners reads a copy it may not write;
#   - --learners and --add-learner wait for another connection's write;
#   - SIGHUP ends the server with status 0.
#
# Usage: bash store_files_test.sh <velmorant-server> <scratch-dir>
set -euo pipefail

fail() {
    echo "store_files_test: FAIL: $*" >&2
    exit 1
}

server=$1
scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
# Whatever a careless umask would let others read.
umask 000
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p -m 700 "$scratch/runtime"
. "$(dirname "$0")/command_lib.sh"

mode() { stat -c %a "$1"; }

# The store's side files once the server's connections have made them: its
# threads open the store as their first work comes, which may be after the
# address is printed.
side_files() {
    for _ in $(seq 50); do
        [ -e "$1/velmorant.sqlite-wal" ] && [ -e "$1/velmorant.sqlite-shm" ] && return 0
        sleep 0.1 || true
    done
}

# The store and its side files, whatever the umask.
work=$scratch/class
run "$server" --samples --add-learner aoi "$work"
[ "$status" = 0 ] || fail "--add-learner: $err"
code=$(tail -n 1 "$scratch/out")
[[ "$err" == *"記録: $work/velmorant.sqlite"* ]] || fail "the store is not named: $err"
[ "$(mode "$work/velmorant.sqlite")" = 600 ] || fail "store made $(mode "$work/velmorant.sqlite") under umask 000"
start "$work"
side_files "$work"
for f in velmorant.sqlite-wal velmorant.sqlite-shm; do
    [ "$(mode "$work/$f")" = 600 ] || fail "$f is $(mode "$work/$f") under umask 000"
done
stop_server HUP
[ "$status" = 0 ] || fail "SIGHUP: status $status"
chmod 666 "$work/velmorant.sqlite"
run "$server" --add-learner ren "$work"
[ "$status" = 0 ] && [ "$(mode "$work/velmorant.sqlite")" = 600 ] ||
    fail "a store others could read is $(mode "$work/velmorant.sqlite") after a command ($err)"
group=$(getent group adm >/dev/null && echo adm || id -gn)
shared=$scratch/shared
run "$server" --samples --group "$group" --add-learner aoi "$shared"
[ "$status" = 0 ] || fail "--group $group: $err"
[ "$(stat -c %a:%G "$shared/velmorant.sqlite")" = "640:$group" ] ||
    fail "with --group $group the store is $(stat -c %a:%G "$shared/velmorant.sqlite")"
start --group "$group" "$shared"
side_files "$shared"
for f in velmorant.sqlite-wal velmorant.sqlite-shm; do
    [ "$(stat -c %a:%G "$shared/$f")" = "640:$group" ] || fail "$f is $(stat -c %a:%G "$shared/$f")"
done
stop_server TERM
run "$server" --samples --group no-such-group-velmorant --add-learner mei "$scratch/nogroup"
[ "$status" = 1 ] && [[ "$err" == *"グループ「no-such-group-velmorant」がありません"* ]] &&
    [ ! -e "$scratch/nogroup/velmorant.sqlite" ] || fail "a missing group: $status $err"
echo "the store and its side files: 0600, 0640 with --group, tightened, whatever the umask"

# Nothing but the code's hash under the store's salt.
found=$(python3 - "$work/velmorant.sqlite" "$code" <<'PY'
import hashlib, sqlite3, sys
db = sqlite3.connect(sys.argv[1])
columns = [c[1] for c in db.execute("PRAGMA table_info('learners')")]
if columns != ['name', 'salt', 'code_hash', 'class_id', 'number', 'display_name']:
    print('learners has the columns', columns)
    sys.exit()
salt = bytes.fromhex(db.execute('SELECT salt FROM code_salt').fetchone()[0])
row = db.execute("SELECT salt, code_hash FROM learners WHERE display_name = 'aoi'").fetchone()
want = ('', hashlib.pbkdf2_hmac('sha256', sys.argv[2].encode(), salt, 20000).hex())
print('ok' if row == want else f"aoi's row holds {row}, not the code's hash under the store's salt")
PY
)
[ "$found" = ok ] || fail "$found"
echo "a learner's row: the code's hash under the store's salt, nothing else"

# A right code while the store cannot be read: not a wrong code, and the
# store's place is not shown.
start "$work"
url=$(grep -m 1 '^http' "$scratch/served")
rename() {
    python3 -c "import sqlite3, sys; sqlite3.connect(sys.argv[1], isolation_level=None).execute(sys.argv[2])" \
        "$work/velmorant.sqlite" "ALTER TABLE $1 RENAME TO $2"
}
rename learners learners_away
rename sessions sessions_away
answer=$(curl -s -o "$scratch/body" -w '%{http_code}' -H "Origin: ${url%/}" -H 'Content-Type: application/json' \
    --data "{\"code\":\"$code\"}" "${url}api/signin")
session=$(curl -s -o "$scratch/state" -w '%{http_code}' -H "Cookie: $(cookie_name "$work/velmorant.sqlite" session)=$(printf '%064d' 7)" "${url}api/state")
rename learners_away learners
rename sessions_away sessions
stop_server TERM
[ "$answer" = 503 ] && ! grep -q velmorant.sqlite "$scratch/body" ||
    fail "a right code while the store fails: $answer $(cat "$scratch/body")"
[ "$session" = 503 ] || fail "a session looked up while the store fails: $session $(cat "$scratch/state")"
echo "a sign-in or a session while the store fails: 503, without the store's place"

# Secrets others can read.
printf -- '-----BEGIN PRIVATE KEY-----\n' >"$scratch/key.pem"
cp "$scratch/key.pem" "$scratch/cert.pem"
chmod 644 "$scratch/key.pem"
run "$server" --tls-cert "$scratch/cert.pem" --tls-key "$scratch/key.pem" --port 0 "$work"
[ "$status" = 1 ] && [[ "$err" == *"秘密鍵のファイル「$scratch/key.pem」はほかの人も読める"* ]] ||
    fail "a TLS key others can read: $status $err"
printf 'teacher:secret\n' >"$scratch/auth"
chmod 640 "$scratch/auth"
run "$server" --lrs http://127.0.0.1:9/xapi --lrs-auth "$scratch/auth" --port 0 "$work"
[ "$status" = 1 ] && [[ "$err" == *"認証のファイル「$scratch/auth」はほかの人も読める"* ]] ||
    fail "an LRS password file the group can read: $status $err"
echo "a TLS key or password file others can read: refused"

# --learners reads a store it may not write: it writes nothing.
# Root may write anything: the copy is read by nobody, from a place (and
# with a copy of the program) that nobody can reach.
copy=$(mktemp -d /tmp/velmorant-readonly.XXXXXX)
trap 'rm -rf "$copy"' EXIT
readonly=$copy/class
cp -r "$work" "$readonly"
cp "$server" "$copy/velmorant-server"
rm -f "$readonly"/velmorant.sqlite-*
if [ "$(id -u)" = 0 ]; then
    chmod -R a+rX,go-w "$copy"
    as=(runuser -u nobody -- env HOME="$readonly" XDG_RUNTIME_DIR=)
else
    chmod -R a-w "$readonly"
    as=()
fi
run "${as[@]}" "$copy/velmorant-server" --learners "$readonly"
[ "$status" = 0 ] && [ "$out" = $'aoi\nren' ] || fail "--learners on a store it may not write: $status $out $err"
echo "--learners writes nothing and reads a store it may not write"

# Another connection writes for two seconds: the commands wait for it.
python3 - "$work/velmorant.sqlite" "$scratch/holding" <<'PY' &
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute('BEGIN IMMEDIATE')
db.execute("INSERT INTO sessions VALUES ('busy', 'aoi', 0)")
open(sys.argv[2], 'w').close()
time.sleep(2)
db.execute('COMMIT')
PY
writer=$!
for _ in $(seq 200); do
    [ -e "$scratch/holding" ] && break
    sleep 0.05
done
run "$server" --learners "$work"
[ "$status" = 0 ] && [ "$out" = $'aoi\nren' ] || fail "--learners while another writes: $status $err"
run "$server" --add-learner mei "$work"
[ "$status" = 0 ] || fail "--add-learner while another writes: $status $err"
wait "$writer"
echo "--learners and --add-learner wait for a store another connection is writing"
echo "store_files_test: PASS"
