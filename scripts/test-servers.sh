#!/usr/bin/env bash
# Starts and stops the real FTP servers the test suite talks to, all on 127.0.0.1 and on
# unprivileged ports:
#   vsftpd     explicit TLS allowed (not forced), certificate from the local test CA,
#              PAM login of a throw-away system user, default require_ssl_reuse=YES
#   pureftpd   explicit TLS allowed, certificate from the local test CA, a virtual user
#   untrusted  a second vsftpd with a self-signed certificate the test CA does not vouch for
#   proftpd    explicit TLS allowed, TLS session reuse required on data connections (its
#              default), SIZE refused in ASCII mode (its default), a virtual user
#   perip      a vsftpd that takes two connections at a time from one address, each at a
#              limited rate (the segmented-download tests; one test at a time uses it)
#   rated      a vsftpd whose connections each move at a limited rate, three at a time
#              (OSTREL_RATED_MAX_RATE bytes a second, OSTREL_RATED_MAX_PER_IP connections,
#              0 for any number; the benchmarks set them)
#   sshd       OpenSSH's sshd with its own configuration and host key: the same user with its
#              password on one port, and with its key (public-key log-in only) on the next
#   davbasic, davdigest, davs, davuntrusted
#              one Apache httpd with mod_dav_fs serving its folder as /dav/ on four ports: http with
#              Basic (and a session cookie), http with Digest, https with Basic and a certificate
#              from the test CA, and https with the certificate nothing trusts
#   davnode    the npm WebDAV server (webdav-server) with Basic, serving its folder at /
#   s3rver     the npm S3 emulator over plain HTTP, buckets in the path, its objects in
#              STATEDIR/s3rver; its one key pair is S3RVER:S3RVER
#
#   scripts/test-servers.sh start STATEDIR   writes STATEDIR/servers.env (KEY=VALUE lines)
#   scripts/test-servers.sh stop STATEDIR    stops what start began, by recorded process id
#
# Each vsftpd logs its connections, transfers and the whole FTP dialogue to STATEDIR/NAME.log
# (vsftpd.log, untrusted.log; servers.env names it as OSTREL_NAME_LOG), so a run can be checked
# against what the server saw.
#
# Under CI=true a server that cannot start ends the script with an error; elsewhere it is left
# out of servers.env with a warning, and its tests skip.
set -euo pipefail

# The Debian packages the servers need; pure-ftpd and ProFTPD conflict with vsftpd as packages,
# so they are unpacked into a cache folder instead of installed.
readonly SERVER_PACKAGES=(vsftpd openssl passwd procps util-linux coreutils
                         openssh-server openssh-client openssh-sftp-server)
readonly PUREFTPD_LIBRARY_PACKAGES=(libc6 libcap2 libcrypt1 libpam0g libsodium23 libssl3)
readonly APACHE_PACKAGES=(apache2 apache2-utils curl)
readonly APACHE_MODULES=/usr/lib/apache2/modules
readonly DAV_REALM="Ostrel test"
readonly DAVNODE_PACKAGE=webdav-server@2.6.3
readonly PROFTPD_PACKAGES=(proftpd-core proftpd-mod-crypto)
readonly PROFTPD_LIBRARY_PACKAGES=(libc6 libacl1 libcap2 libcrypt1 libhiredis0.14 libidn2-0 libmemcached11
                                   libmemcachedutil2 libncursesw6 libpam0g libpcre2-8-0 libpcre2-posix3
                                   libsodium23 libssl3 libtinfo6 zlib1g)
readonly CACHE_DIR=${OSTREL_TEST_CACHE:-/var/cache/ostrel-test}

readonly HOST=127.0.0.1
# Every server gets a block of ports: its control port at the start, its passive ports after it.
# Blocks lie outside the kernel's ephemeral range: a client connection (of any test, or of anything
# else on the machine) takes its local port from that range and holds it for a minute in TIME_WAIT
# after it closes, and a server cannot bind a passive port held so. vsftpd tries nine random ports
# of its range and then ends the session, so passive ports in that range failed listings under load.
readonly PORT_LOWEST=4096           # below: ports that well-known services use
readonly PORT_HIGHEST=65535
readonly PORT_BLOCK_SIZE=256
readonly PASSIVE_OFFSET=10
# The passive range is sized for the test command's parallelism (OSTREL_TEST_JOBS, as many jobs as
# scripts/test.sh runs): a job holds at most a few passive ports of one server at once, so eight a
# job keep every random pick of a server likely to find a free port at once.
readonly PASSIVE_PER_JOB=8
# The smoke test holds this many passive ports of one server at once (as about thirty jobs would).
# The range has them on top of the jobs' share: with them taken from it, the other jobs' sessions
# found no free port in vsftpd's nine picks and were ended, failing a listing or a sync step.
readonly PASSIVE_HELD_AT_ONCE=40
readonly PASSIVE_MIN=64
readonly PASSIVE_MAX=$((PORT_BLOCK_SIZE - PASSIVE_OFFSET))
# pure-ftpd's limit of sessions at once, in all and from one address (every test comes from
# 127.0.0.1); its default of 50 is about what thirty jobs may open at once. It is capped by the
# server's passive range, so pure-ftpd gets the widest one.
readonly PUREFTPD_MAX_CLIENTS=500
# pure-ftpd lists 10,000 files of a folder unless told more ("Output truncated"); the listing
# bench lists folders of 100,000.
readonly PUREFTPD_LIST_LIMIT=2000000:10
readonly PICK_TRIES=50              # random blocks tried for a free control port
readonly START_TRIES=3              # new ports for a server whose port was taken meanwhile
readonly GREETING_POLLS=100         # times GREETING_POLL_SECONDS: the bounded wait for "220"
readonly GREETING_POLL_SECONDS=0.1
readonly STOP_POLLS=30              # times GREETING_POLL_SECONDS before SIGKILL on stop
readonly CERT_DAYS=30
readonly BIG_FILE_BYTES=$((20 * 1024 * 1024))  # the prepared tree's large download
readonly SERVER_NAMES=(vsftpd untrusted perip rated pureftpd proftpd sshd apache davnode s3rver)
readonly S3RVER_VERSION=3.7.1
readonly S3RVER_KEY=S3RVER                  # the emulator's only account
readonly LIMITED_RATE=$((8 * 1024 * 1024))      # bytes a second per connection of perip and rated
readonly RATED_MAX_RATE=${OSTREL_RATED_MAX_RATE:-$LIMITED_RATE}
readonly RATED_MAX_PER_IP=${OSTREL_RATED_MAX_PER_IP:-3}

under_ci() { [[ ${CI:-} == true ]]; }
say() { echo "test-servers: $*" >&2; }
die() { say "ERROR: $*"; exit 1; }

# A server that could not start: fatal under CI, a warning elsewhere.
server_failed() {
    local name=$1 why=$2
    if under_ci; then
        die "$name could not start: $why (logs in $STATE)"
    fi
    say "WARNING: $name could not start: $why; its tests will be skipped"
}

## ---------------------------------------------------------------- installing

install_missing_packages() {
    local missing=() p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    ((${#missing[@]})) || return 0
    say "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Prints a folder holding the Debian packages PACKAGES unpacked (named after NAME and the first
# package's candidate version), unpacking them first when they are not cached yet; the folder must
# then hold every one of FILES, and their libraries are installed when missing (from LIBRARIES, a
# space-separated list).
#   unpacked_root NAME "LIBRARIES" FILE... -- PACKAGE...
unpacked_root() {
    local name=$1 libraries=$2 files=() packages=() version dest unpack package deb file
    shift 2
    while (($#)) && [[ $1 != -- ]]; do files+=("$1"); shift; done
    shift
    packages=("$@")
    version=$(apt-cache policy "${packages[0]}" 2>/dev/null | awk '/Candidate:/ {print $2}')
    if [[ -z $version || $version == "(none)" ]]; then
        apt-get update -qq
        version=$(apt-cache policy "${packages[0]}" | awk '/Candidate:/ {print $2}')
    fi
    [[ -n $version && $version != "(none)" ]] || return 1
    dest=$CACHE_DIR/$name-${version//[^A-Za-z0-9.+-]/_}
    if ! all_present "$dest" "${files[@]}"; then
        mkdir -p "$CACHE_DIR"
        unpack=$(mktemp -d "$CACHE_DIR/unpack.XXXXXX")
        # apt's download sandbox user must be able to write the folder.
        chmod 0755 "$unpack"
        for package in "${packages[@]}"; do
            if ! (cd "$unpack" && apt-get download -qq "$package=$version" >/dev/null 2>&1) ||
                ! deb=$(ls "$unpack/${package}_"*.deb) || ! dpkg-deb -x "$deb" "$unpack/root"; then
                rm -rf "$unpack"
                return 1
            fi
        done
        # A concurrent run may have finished the same unpacking first; either copy serves.
        mv -T "$unpack/root" "$dest" 2>/dev/null || true
        rm -rf "$unpack"
        all_present "$dest" "${files[@]}" || return 1
    fi
    for file in "${files[@]}"; do
        if ldd "$dest/$file" | grep -q "not found"; then
            # shellcheck disable=SC2086  # one package per word
            install_missing_packages $libraries
            ! ldd "$dest/$file" | grep -q "not found" || return 1
        fi
    done
    echo "$dest"
}

all_present() {
    local root=$1 file
    shift
    for file in "$@"; do [[ -e $root/$file ]] || return 1; done
}

## ---------------------------------------------------------------- certificates

# The local CA, a server certificate it signs for 127.0.0.1 and localhost, and a self-signed
# certificate for the same names that nothing trusts.
make_certificates() {
    local dir=$STATE/tls
    mkdir -p "$dir"
    chmod 0700 "$dir"
    cat >"$dir/server-ext.cnf" <<'EOF'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
EOF
    openssl req -x509 -newkey rsa:2048 -nodes -days "$CERT_DAYS" -subj "/CN=Ostrel Test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
    openssl req -new -newkey rsa:2048 -nodes -subj "/CN=localhost" \
        -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
        -CAcreateserial -days "$CERT_DAYS" -extfile "$dir/server-ext.cnf" \
        -out "$dir/server.pem" 2>/dev/null
    openssl req -x509 -newkey rsa:2048 -nodes -days "$CERT_DAYS" -subj "/CN=localhost" \
        -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
        -keyout "$dir/untrusted.key" -out "$dir/untrusted.pem" 2>/dev/null
    cat "$dir/server.key" "$dir/server.pem" >"$dir/server-combined.pem"
    chmod 0600 "$dir"/*.key "$dir/server-combined.pem"
    # The CA and the certificates are public; tests running as any user may read them.
    chmod 0755 "$dir"
    chmod 0644 "$dir/ca.pem" "$dir/server.pem" "$dir/untrusted.pem"
}

fingerprint_of() {
    openssl x509 -in "$1" -noout -fingerprint -sha256 | sed 's/^.*=//'
}

## ---------------------------------------------------------------- the test user

login_shell() {
    local s
    for s in /bin/bash /bin/sh /usr/bin/bash /usr/bin/sh; do
        if [[ -x $s ]] && grep -qx "$s" /etc/shells; then echo "$s"; return 0; fi
    done
    return 1
}

# Files and folders both servers serve, names with spaces included.
# tests/support/ServerFolder.cpp lists the top-level items made here; keep the two in step.
fill_home() {
    local home=$1
    mkdir -p "$home/folder with spaces/inner folder" "$home/sub/deeper" "$home/empty folder"
    printf 'Hello from the test server.\n' >"$home/readme.txt"
    printf 'spaced name\n' >"$home/file with spaces.txt"
    printf 'inner\n' >"$home/folder with spaces/inner file.txt"
    printf 'deep\n' >"$home/sub/deeper/deep.txt"
    head -c 262144 /dev/urandom >"$home/random.bin"
    # Listing cases: hidden items, links (relative, so they work in a chroot)
    # and names in UTF-8 beyond ASCII.
    mkdir -p "$home/.hidden folder" "$home/Ünïcödé folder"
    printf 'hidden\n' >"$home/.hidden file"
    printf 'non-ascii\n' >"$home/Grüße €.txt"
    # Download cases: an empty file and a large random one, deep in folders with spaces.
    : >"$home/Ünïcödé folder/empty file"
    head -c "$BIG_FILE_BYTES" /dev/urandom >"$home/folder with spaces/inner folder/big random.bin"
    ln -sfn sub "$home/link to folder"
    ln -sfn readme.txt "$home/link to file"
    chown -R "$TEST_USER:$TEST_USER" "$home"
}

# A system user for vsftpd's PAM login; the virtual users of pure-ftpd and ProFTPD run under the
# same ids.
make_test_user() {
    local shell
    shell=$(login_shell) || { say "no usable shell in /etc/shells"; return 1; }
    TEST_USER=ostrelt$(openssl rand -hex 4)
    TEST_PASS=$(openssl rand -hex 12)
    useradd -M -d "$STATE/vsftpd-home" -s "$shell" -U "$TEST_USER" || return 1
    echo "TEST_USER=$TEST_USER" >>"$STATE/state"
    # Stored as SHA-512 crypt, as the other servers' users: PAM's default here (yescrypt) makes
    # every vsftpd log-in spend ~45 ms hashing 16 MB, a cost of these servers, not of a client.
    echo "$TEST_USER:$(openssl passwd -6 "$TEST_PASS")" | chpasswd -e || return 1
    mkdir -p "$STATE/vsftpd-home" "$STATE/pureftpd-home" "$STATE/proftpd-home"
    fill_home "$STATE/vsftpd-home"
    fill_home "$STATE/pureftpd-home"
    fill_home "$STATE/proftpd-home"
}

## ---------------------------------------------------------------- ports and processes

port_is_free() {
    ! timeout 1 bash -c "exec 3<>/dev/tcp/$HOST/$1" 2>/dev/null
}

# Sets PASSIVE_COUNT from the test command's parallelism, and BLOCKS to the first ports of the
# blocks below and above the ephemeral range.
plan_ports() {
    local jobs=${OSTREL_TEST_JOBS:-$(($(nproc) * 2))} low high first
    PASSIVE_COUNT=$((jobs * PASSIVE_PER_JOB))
    ((PASSIVE_COUNT >= PASSIVE_MIN)) || PASSIVE_COUNT=$PASSIVE_MIN
    PASSIVE_COUNT=$((PASSIVE_COUNT + PASSIVE_HELD_AT_ONCE))
    ((PASSIVE_COUNT <= PASSIVE_MAX)) || PASSIVE_COUNT=$PASSIVE_MAX
    read -r low high </proc/sys/net/ipv4/ip_local_port_range || { low=32768 high=60999; }
    BLOCKS=()
    for ((first = PORT_LOWEST; first + PORT_BLOCK_SIZE <= low; first += PORT_BLOCK_SIZE)); do BLOCKS+=("$first"); done
    for ((first = (high / PORT_BLOCK_SIZE + 1) * PORT_BLOCK_SIZE; first + PORT_BLOCK_SIZE - 1 <= PORT_HIGHEST;
          first += PORT_BLOCK_SIZE)); do
        BLOCKS+=("$first")
    done
    ((${#BLOCKS[@]} > 0)) || die "no ports outside the ephemeral range $low-$high"
}

# Takes BLOCK for this state folder when nothing listens on its control port and no other server
# of this folder has it.
take_block() {
    BLOCK=$1
    grep -qx "$BLOCK" "$STATE/blocks" 2>/dev/null && return 1
    port_is_free "$BLOCK" || return 1
    echo "$BLOCK" >>"$STATE/blocks"
}

# Sets BLOCK to the first port of a block whose control port nothing listens on: random blocks
# first (so server sets started at once rarely meet), then every block in turn, since a machine
# running many sets may have only a few left.
pick_block() {
    local i
    for ((i = 0; i < PICK_TRIES; i++)); do
        take_block "${BLOCKS[RANDOM % ${#BLOCKS[@]}]}" && return 0
    done
    for i in "${BLOCKS[@]}"; do take_block "$i" && return 0; done
    say "no free block of $PORT_BLOCK_SIZE ports is left outside the ephemeral range"
    return 1
}

# A dead child stays a zombie until reaped, and kill -0 still reaches a zombie.
is_running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}

greets_with_220() {
    timeout 2 bash -c "exec 3<>/dev/tcp/$HOST/$1 && IFS= read -r -t 2 line <&3 && [[ \$line == 220* ]]" \
        2>/dev/null
}

# Waits until process $1 answers "220" on port $2; fails when it dies or the wait runs out.
wait_for_greeting() {
    local pid=$1 port=$2 i
    for ((i = 0; i < GREETING_POLLS; i++)); do
        is_running "$pid" || return 1
        if greets_with_220 "$port"; then return 0; fi
        sleep "$GREETING_POLL_SECONDS"
    done
    return 1
}

# Runs a server in its own process group (setsid execs it, so $! is the server itself) and
# records its id and executable for stop.
launch() {
    local name=$1 exe=$2; shift 2
    setsid "$exe" "$@" >"$STATE/$name.out" 2>&1 </dev/null &
    LAUNCHED_PID=$!
    echo "$LAUNCHED_PID $exe" >"$STATE/$name.pid"
}

# The same as the user $2: setpriv becomes the server, so the executable recorded for the stop is
# the server's own (as /proc shows it, links resolved).
launch_as() {
    local name=$1 user=$2 exe=$3; shift 3
    setsid "$(command -v setpriv)" --reuid="$user" --regid="$user" --init-groups "$exe" "$@" \
        >"$STATE/$name.out" 2>&1 </dev/null &
    LAUNCHED_PID=$!
    echo "$LAUNCHED_PID $(readlink -f "$exe")" >"$STATE/$name.pid"
}

## ---------------------------------------------------------------- the servers

write_vsftpd_conf() {
    local name=$1 port=$2 cert=$3 key=$4 extra=${5:-}
    mkdir -p "$STATE/empty"
    chmod 0755 "$STATE/empty"
    cat >"$STATE/$name.conf" <<EOF
listen=YES
listen_ipv6=NO
background=NO
isolate=NO
isolate_network=NO
seccomp_sandbox=NO
listen_address=$HOST
listen_port=$port
pasv_enable=YES
pasv_address=$HOST
pasv_min_port=$((port + PASSIVE_OFFSET))
pasv_max_port=$((port + PASSIVE_OFFSET + PASSIVE_COUNT - 1))
port_enable=YES
connect_from_port_20=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
chroot_local_user=YES
allow_writeable_chroot=YES
secure_chroot_dir=$STATE/empty
pam_service_name=vsftpd
ssl_enable=YES
allow_anon_ssl=NO
force_local_logins_ssl=NO
force_local_data_ssl=NO
require_ssl_reuse=YES
ssl_ciphers=HIGH
rsa_cert_file=$cert
rsa_private_key_file=$key
xferlog_enable=YES
log_ftp_protocol=YES
vsftpd_log_file=$STATE/$name.log
EOF
    # vsftpd turns a client away past 50 sessions from one address unless told otherwise, and
    # every test comes from 127.0.0.1; the limiting servers set their own limit in `extra`.
    if [[ $extra != *max_per_ip=* ]]; then printf 'max_per_ip=0\nmax_clients=0\n' >>"$STATE/$name.conf"; fi
    if [[ -n $extra ]]; then printf '%s\n' "$extra" >>"$STATE/$name.conf"; fi
}

# Appends an FTP server's lines to servers.env: NAME (upper case), its control port, home folder,
# certificate and whether the test CA vouches for it.
write_ftp_env() {
    local upper=$1 port=$2 root=$3 cert=$4 trusted=$5
    cat >>"$ENV_FILE" <<EOF
OSTREL_${upper}_PORT=$port
OSTREL_${upper}_USER=$TEST_USER
OSTREL_${upper}_PASS=$TEST_PASS
OSTREL_${upper}_ROOT=$root
OSTREL_${upper}_TLS=1
OSTREL_${upper}_TRUSTED=$trusted
OSTREL_${upper}_CERT=$cert
OSTREL_${upper}_FINGERPRINT=$(fingerprint_of "$cert")
OSTREL_${upper}_PASV_MIN=$((port + PASSIVE_OFFSET))
OSTREL_${upper}_PASV_MAX=$((port + PASSIVE_OFFSET + PASSIVE_COUNT - 1))
EOF
}

# Starts one vsftpd instance; on success appends its lines to servers.env.
# A fifth argument adds configuration lines (limits).
start_vsftpd() {
    local name=$1 cert=$2 key=$3 trusted=$4 extra=${5:-} try upper
    upper=${name^^}
    for ((try = 0; try < START_TRIES; try++)); do
        pick_block || break
        write_vsftpd_conf "$name" "$BLOCK" "$cert" "$key" "$extra"
        launch "$name" "$(command -v vsftpd)" "$STATE/$name.conf"
        if wait_for_greeting "$LAUNCHED_PID" "$BLOCK"; then
            write_ftp_env "$upper" "$BLOCK" "$STATE/vsftpd-home" "$cert" "$trusted"
            echo "OSTREL_${upper}_LOG=$STATE/$name.log" >>"$ENV_FILE"
            say "$name listening on $HOST:$BLOCK"
            return 0
        fi
        stop_one "$name"
    done
    server_failed "the $name test server" "no greeting from vsftpd ($(tail -n 3 "$STATE/$name.out" 2>/dev/null | tr '\n' ' '))"
}

# The virtual user's password file and its database; the password line is written directly
# because pure-pw's own hashing takes seconds.
make_pureftpd_db() {
    local pw=$1 uid gid hash
    uid=$(id -u "$TEST_USER")
    gid=$(id -g "$TEST_USER")
    hash=$(openssl passwd -6 "$TEST_PASS")
    printf '%s:%s:%s:%s::%s/./::::::::::::\n' "$TEST_USER" "$hash" "$uid" "$gid" \
        "$STATE/pureftpd-home" >"$STATE/pureftpd.passwd"
    chmod 0600 "$STATE/pureftpd.passwd"
    "$pw" mkdb "$STATE/pureftpd.pdb" -f "$STATE/pureftpd.passwd" >/dev/null
}

start_pureftpd() {
    local root try
    # pure-ftpd takes no more sessions at once than it has passive ports, whatever -c says: with
    # the range sized for a two-core run's jobs it turned sessions away with 421 below its limit.
    local PASSIVE_COUNT=$PASSIVE_MAX
    root=$(unpacked_root pure-ftpd "${PUREFTPD_LIBRARY_PACKAGES[*]}" usr/sbin/pure-ftpd usr/bin/pure-pw -- pure-ftpd) ||
        { server_failed "the pureftpd test server" "pure-ftpd could not be unpacked"; return 0; }
    make_pureftpd_db "$root/usr/bin/pure-pw" || { server_failed "the pureftpd test server" "pure-pw mkdb failed"; return 0; }
    for ((try = 0; try < START_TRIES; try++)); do
        pick_block || break
        launch pureftpd "$root/usr/sbin/pure-ftpd" \
            -S "$HOST,$BLOCK" \
            -p "$((BLOCK + PASSIVE_OFFSET)):$((BLOCK + PASSIVE_OFFSET + PASSIVE_COUNT - 1))" \
            -P "$HOST" -l "puredb:$STATE/pureftpd.pdb" -E -A -H -Y 1 \
            -2 "$STATE/tls/server-combined.pem" -c "$PUREFTPD_MAX_CLIENTS" -C "$PUREFTPD_MAX_CLIENTS" \
            -L "$PUREFTPD_LIST_LIMIT"
        if wait_for_greeting "$LAUNCHED_PID" "$BLOCK"; then
            write_ftp_env PUREFTPD "$BLOCK" "$STATE/pureftpd-home" "$STATE/tls/server.pem" 1
            # The programs themselves, for tests that start a server of their own.
            printf 'OSTREL_PUREFTPD_PROGRAM=%s\nOSTREL_PUREFTPD_PW=%s\n' \
                "$root/usr/sbin/pure-ftpd" "$root/usr/bin/pure-pw" >>"$ENV_FILE"
            say "pureftpd listening on $HOST:$BLOCK"
            return 0
        fi
        stop_one pureftpd
    done
    server_failed "the pureftpd test server" "no greeting from pure-ftpd ($(tail -n 3 "$STATE/pureftpd.out" 2>/dev/null | tr '\n' ' '))"
}

# ProFTPD with its defaults where the suite wants to meet them (TLS session reuse required on the
# data connection, SIZE refused in ASCII mode, the default type ASCII); mod_delay's pause at each
# log-in is off, and uploads may replace and resume files, as on the other servers.
write_proftpd_conf() {
    local root=$1 port=$2
    cat >"$STATE/proftpd.conf" <<EOF
ServerName "Ostrel test"
ServerType standalone
Port $port
DefaultAddress $HOST
SocketBindTight on
UseIPv6 off
UseReverseDNS off
User nobody
Group nogroup
PidFile $STATE/proftpd.pid.daemon
ScoreboardFile $STATE/proftpd.scoreboard
SystemLog $STATE/proftpd.log
TransferLog $STATE/proftpd-xfer.log
WtmpLog off
ModulePath $root/usr/lib/proftpd
LoadModule mod_tls.c
<IfModule mod_delay.c>
  DelayEngine off
</IfModule>
AuthOrder mod_auth_file.c
AuthUserFile $STATE/proftpd.passwd
AuthGroupFile $STATE/proftpd.group
RequireValidShell off
DefaultRoot ~
PassivePorts $((port + PASSIVE_OFFSET)) $((port + PASSIVE_OFFSET + PASSIVE_COUNT - 1))
MaxInstances 500
AllowOverwrite on
AllowStoreRestart on
Umask 022
<IfModule mod_tls.c>
  TLSEngine on
  TLSRequired off
  TLSLog $STATE/proftpd-tls.log
  TLSRSACertificateFile $STATE/tls/server.pem
  TLSRSACertificateKeyFile $STATE/tls/server.key
  TLSVerifyClient off
</IfModule>
EOF
}

# The virtual user (the test user's name, password and ids, its own home) and its group.
make_proftpd_users() {
    local uid gid hash
    uid=$(id -u "$TEST_USER")
    gid=$(id -g "$TEST_USER")
    hash=$(openssl passwd -6 "$TEST_PASS")
    printf '%s:%s:%s:%s::%s:/bin/false\n' "$TEST_USER" "$hash" "$uid" "$gid" "$STATE/proftpd-home" \
        >"$STATE/proftpd.passwd"
    printf '%s:x:%s:\n' "$TEST_USER" "$gid" >"$STATE/proftpd.group"
    chmod 0600 "$STATE/proftpd.passwd" "$STATE/proftpd.group"
}

start_proftpd() {
    local root try
    root=$(unpacked_root proftpd "${PROFTPD_LIBRARY_PACKAGES[*]}" usr/sbin/proftpd usr/lib/proftpd/mod_tls.so \
        -- "${PROFTPD_PACKAGES[@]}") || { server_failed "the proftpd test server" "ProFTPD could not be unpacked"; return 0; }
    make_proftpd_users
    for ((try = 0; try < START_TRIES; try++)); do
        pick_block || break
        write_proftpd_conf "$root" "$BLOCK"
        # -n: in the foreground, so the recorded process id is the daemon's.
        launch proftpd "$root/usr/sbin/proftpd" -n -c "$STATE/proftpd.conf"
        if wait_for_greeting "$LAUNCHED_PID" "$BLOCK"; then
            write_ftp_env PROFTPD "$BLOCK" "$STATE/proftpd-home" "$STATE/tls/server.pem" 1
            say "proftpd listening on $HOST:$BLOCK"
            return 0
        fi
        stop_one proftpd
    done
    server_failed "the proftpd test server" "no greeting from ProFTPD ($(tail -n 3 "$STATE/proftpd.out" 2>/dev/null | tr '\n' ' '))"
}

# Waits until process $1 greets with "SSH-" on port $2.
wait_for_ssh_banner() {
    local pid=$1 port=$2 i
    for ((i = 0; i < GREETING_POLLS; i++)); do
        is_running "$pid" || return 1
        if timeout 2 bash -c "exec 3<>/dev/tcp/$HOST/$port && IFS= read -r -t 2 line <&3 && [[ \$line == SSH-* ]]" \
            2>/dev/null; then
            return 0
        fi
        sleep "$GREETING_POLL_SECONDS"
    done
    return 1
}

# sshd on two ports of one block: the first takes the password or the key, the second only the
# key (so a key log-in is never offered a password question first).
write_sshd_conf() {
    local port=$1 keyport=$2 dir=$STATE/sshd
    cat >"$dir/sshd_config" <<EOF
ListenAddress $HOST:$port
ListenAddress $HOST:$keyport
HostKey $dir/host_ed25519
PidFile none
UsePAM no
PermitRootLogin no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AuthorizedKeysFile $dir/authorized_keys
StrictModes no
AllowUsers $TEST_USER
MaxStartups 100:30:200
MaxSessions 50
LogLevel ERROR
Subsystem sftp internal-sftp
Match LocalPort $keyport
    PasswordAuthentication no
    AuthenticationMethods publickey
EOF
}

# ssh keeps the host keys it was told to trust in the home of the user it runs as (not $HOME).
# A key saved there for one of these ports by an earlier test server, long gone, would make ssh
# refuse this server's new key and every log-in fail; only a port that has such a key is rewritten.
forget_old_host_keys() {
    local known port
    known=$(getent passwd "$(id -u)" | cut -d: -f6)/.ssh/known_hosts
    [[ -f $known ]] || return 0
    for port in "$@"; do
        if ssh-keygen -F "[$HOST]:$port" -f "$known" >/dev/null 2>&1; then
            ssh-keygen -R "[$HOST]:$port" -f "$known" >/dev/null 2>&1 || true
        fi
    done
}

start_sshd() {
    local dir=$STATE/sshd try sshd
    sshd=$(command -v sshd || echo /usr/sbin/sshd)
    [[ -x $sshd ]] || { server_failed "the sshd test server" "sshd is not installed"; return 0; }
    mkdir -p "$dir" /run/sshd
    chmod 0755 "$dir"
    # A state folder used before keeps its old keys; ssh-keygen would stop to ask about them.
    rm -f "$dir/host_ed25519" "$dir/host_ed25519.pub" "$dir/client_key" "$dir/client_key.pub"
    ssh-keygen -q -t ed25519 -N '' -f "$dir/host_ed25519" || { server_failed "the sshd test server" "no host key"; return 0; }
    ssh-keygen -q -t ed25519 -N '' -f "$dir/client_key" || { server_failed "the sshd test server" "no client key"; return 0; }
    cp "$dir/client_key.pub" "$dir/authorized_keys"
    chmod 0644 "$dir/authorized_keys"
    for ((try = 0; try < START_TRIES; try++)); do
        pick_block || break
        write_sshd_conf "$BLOCK" "$((BLOCK + 1))"
        launch sshd "$sshd" -D -e -f "$dir/sshd_config"
        if wait_for_ssh_banner "$LAUNCHED_PID" "$BLOCK" && wait_for_ssh_banner "$LAUNCHED_PID" "$((BLOCK + 1))"; then
            cat >>"$ENV_FILE" <<EOF
OSTREL_SSHD_PORT=$BLOCK
OSTREL_SSHD_KEYPORT=$((BLOCK + 1))
OSTREL_SSHD_USER=$TEST_USER
OSTREL_SSHD_PASS=$TEST_PASS
OSTREL_SSHD_ROOT=$STATE/vsftpd-home
OSTREL_SSHD_CLIENTKEY=$dir/client_key
OSTREL_SSHD_HOSTKEY=$dir/host_ed25519.pub
OSTREL_SSHD_FINGERPRINT=$(ssh-keygen -l -f "$dir/host_ed25519.pub" | awk '{print $2}')
EOF
            forget_old_host_keys "$BLOCK" "$((BLOCK + 1))"
            say "sshd listening on $HOST:$BLOCK and $HOST:$((BLOCK + 1))"
            return 0
        fi
        stop_one sshd
    done
    server_failed "the sshd test server" "no banner from sshd ($(tail -n 3 "$STATE/sshd.out" 2>/dev/null | tr '\n' ' '))"
}

## ---------------------------------------------------------------- WebDAV

# apache2 is installed for its binary and modules only; its packaged service must not start
# (the tests run an instance of their own on unprivileged ports).
install_apache() {
    local guard="" status=0
    if [[ ! -e /usr/sbin/policy-rc.d ]]; then
        printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
        chmod 0755 /usr/sbin/policy-rc.d
        guard=/usr/sbin/policy-rc.d
    fi
    install_missing_packages "${APACHE_PACKAGES[@]}" || status=$?
    [[ -z $guard ]] || rm -f "$guard"
    if [[ -d /run/systemd/system ]]; then
        systemctl mask --now apache2.service >/dev/null 2>&1 || true
    fi
    return "$status"
}

# OPTIONS on the URL $1 answers 200 or 401: a WebDAV server is there.
answers_http() {
    local code
    code=$(curl -sk -o /dev/null -m 2 -X OPTIONS -w '%{http_code}' "$1" 2>/dev/null) || return 1
    [[ $code == 200 || $code == 401 ]]
}

# Waits until process $1 answers OPTIONS on the URL $2 as a WebDAV server does.
wait_for_dav() {
    local pid=$1 url=$2 i
    for ((i = 0; i < GREETING_POLLS; i++)); do
        is_running "$pid" || return 1
        if answers_http "$url"; then return 0; fi
        sleep "$GREETING_POLL_SECONDS"
    done
    return 1
}

# The S3 emulator, installed with npm into a folder of this script's cache.
s3rver_root() {
    local dest=$CACHE_DIR/s3rver-$S3RVER_VERSION
    command -v node >/dev/null || install_missing_packages nodejs
    command -v npm >/dev/null || install_missing_packages npm
    if [[ ! -f $dest/node_modules/s3rver/bin/s3rver.js ]]; then
        mkdir -p "$dest"
        npm install --prefix "$dest" --no-audit --no-fund --silent "s3rver@$S3RVER_VERSION" >/dev/null 2>&1 || return 1
    fi
    patch_s3rver "$dest/node_modules/s3rver/lib" || return 1
    echo "$dest"
}

# The emulator is made to read and sign paths as the service does: a "+" in a path stands
# for a space (libs3 sends spaces so), and a request is signed over its path as sent
# ("/bucket/" keeps its "/", "a+b" and "(1)" stay as they are), not over a path made again
# from the decoded names.
patch_s3rver() {
    local lib=$1
    grep -q "ostrelSignedPath" "$lib/middleware/vhost.js" && grep -q "ostrelSignedPath" "$lib/middleware/authentication.js" && return 0
    perl -0pi -e 's|(  function vhost\(ctx, next\) \{\n)|$1    ctx.state.ostrelSignedPath = ctx.path;\n    ctx.path = ctx.path.replace(/\\+/g, "%20");\n|' "$lib/middleware/vhost.js"
    perl -0pi -e 's|(      \.join\(\x27/\x27\);\n)|$1    if (!ctx.state.vhost && ctx.state.ostrelSignedPath) canonicalizedResource = ctx.state.ostrelSignedPath;\n|' "$lib/middleware/authentication.js"
    grep -q "ostrelSignedPath" "$lib/middleware/vhost.js" && grep -q "ostrelSignedPath" "$lib/middleware/authentication.js"
}

# Waits until process $1 answers HTTP on port $2.
wait_for_http() {
    local pid=$1 port=$2 i
    for ((i = 0; i < GREETING_POLLS; i++)); do
        is_running "$pid" || return 1
        if timeout 2 bash -c "exec 3<>/dev/tcp/$HOST/$port && printf 'GET / HTTP/1.0\r\n\r\n' >&3 && IFS= read -r -t 2 line <&3 && [[ \$line == HTTP/* ]]" \
            2>/dev/null; then
            return 0
        fi
        sleep "$GREETING_POLL_SECONDS"
    done
    return 1
}

# The folders the WebDAV servers serve, with the prepared files; Apache's is its /dav/.
make_dav_homes() {
    mkdir -p "$STATE/dav-root/dav" "$STATE/davnode-home"
    chmod 0755 "$STATE/dav-root"
    fill_home "$STATE/dav-root/dav"
    fill_home "$STATE/davnode-home"
}

# Apache's "Location /dav" block for one way of logging in.
apache_login_block() {
    local type=$1 file=$2
    cat <<EOF
    <Location /dav>
        AuthType $type
        AuthName "$DAV_REALM"
        AuthUserFile $file
        Require valid-user
EOF
    [[ $type == Digest ]] && echo "        AuthDigestDomain /dav/"
    echo "    </Location>"
}

write_apache_conf() {
    local port=$1 dir=$STATE/apache m
    mkdir -p "$dir/run"
    htpasswd -bc "$dir/basic.passwd" "$TEST_USER" "$TEST_PASS" 2>/dev/null
    printf '%s:%s:%s\n' "$TEST_USER" "$DAV_REALM" \
        "$(printf '%s:%s:%s' "$TEST_USER" "$DAV_REALM" "$TEST_PASS" | md5sum | cut -d' ' -f1)" >"$dir/digest.passwd"
    # The server's processes run as the test user: they read these and write the lock database.
    chown -R "$TEST_USER:$TEST_USER" "$dir"
    chmod 0600 "$dir/basic.passwd" "$dir/digest.passwd"
    {
        for m in mpm_event authn_core authn_file authz_core authz_user auth_basic auth_digest dav dav_fs \
                 mime headers ssl socache_shmcb; do
            echo "LoadModule ${m}_module $APACHE_MODULES/mod_$m.so"
        done
        cat <<EOF
ServerRoot "$dir"
ServerName 127.0.0.1
Listen $HOST:$port
Listen $HOST:$((port + 1))
Listen $HOST:$((port + 2))
Listen $HOST:$((port + 3))
User $TEST_USER
Group $TEST_USER
PidFile $dir/run/httpd.pid
DefaultRuntimeDir $dir/run
Mutex file:$dir/run default
ErrorLog $dir/error.log
LogFormat "%h \"%r\" %>s %b cookie=\"%{Cookie}i\"" dav
CustomLog $dir/access.log dav
TypesConfig /etc/mime.types
KeepAlive On
MaxKeepAliveRequests 0
LimitRequestBody 0
SSLSessionCache shmcb:$dir/run/ssl_scache(512000)
DavLockDB $dir/run/davlock
DocumentRoot "$STATE/dav-root"
<Directory />
    AllowOverride None
    Require all denied
</Directory>
<Directory "$STATE/dav-root">
    Require all granted
</Directory>
<Directory "$STATE/dav-root/dav">
    Dav On
    Options None
</Directory>
<VirtualHost $HOST:$port>
    Header always set Set-Cookie "ostrel-session=5; path=/"
$(apache_login_block Basic "$dir/basic.passwd")
</VirtualHost>
<VirtualHost $HOST:$((port + 1))>
$(apache_login_block Digest "$dir/digest.passwd")
</VirtualHost>
<VirtualHost $HOST:$((port + 2))>
    SSLEngine on
    SSLCertificateFile $STATE/tls/server.pem
    SSLCertificateKeyFile $STATE/tls/server.key
$(apache_login_block Basic "$dir/basic.passwd")
</VirtualHost>
<VirtualHost $HOST:$((port + 3))>
    SSLEngine on
    SSLCertificateFile $STATE/tls/untrusted.pem
    SSLCertificateKeyFile $STATE/tls/untrusted.key
$(apache_login_block Basic "$dir/basic.passwd")
</VirtualHost>
EOF
    } >"$dir/httpd.conf"
}

# The servers.env lines of one WebDAV server.
dav_env_lines() {
    local upper=$1 port=$2 root=$3 path=$4 tls=$5 trusted=$6 cert=$7
    cat <<EOF
OSTREL_${upper}_PORT=$port
OSTREL_${upper}_USER=$TEST_USER
OSTREL_${upper}_PASS=$TEST_PASS
OSTREL_${upper}_ROOT=$root
OSTREL_${upper}_PATH=$path
OSTREL_${upper}_TLS=$tls
OSTREL_${upper}_TRUSTED=$trusted
EOF
    if [[ -n $cert ]]; then
        echo "OSTREL_${upper}_CERT=$cert"
        echo "OSTREL_${upper}_FINGERPRINT=$(fingerprint_of "$cert")"
    fi
}

start_apache() {
    local try apache
    apache=$(command -v apache2 || echo /usr/sbin/apache2)
    [[ -x $apache ]] || { server_failed "the Apache WebDAV test servers" "apache2 is not installed"; return 0; }
    for ((try = 0; try < START_TRIES; try++)); do
        pick_block || break
        write_apache_conf "$BLOCK"
        launch apache "$apache" -f "$STATE/apache/httpd.conf" -DFOREGROUND
        if wait_for_dav "$LAUNCHED_PID" "http://$HOST:$BLOCK/dav/" &&
            wait_for_dav "$LAUNCHED_PID" "http://$HOST:$((BLOCK + 1))/dav/" &&
            wait_for_dav "$LAUNCHED_PID" "https://$HOST:$((BLOCK + 2))/dav/" &&
            wait_for_dav "$LAUNCHED_PID" "https://$HOST:$((BLOCK + 3))/dav/"; then
            {
                dav_env_lines DAVBASIC "$BLOCK" "$STATE/dav-root/dav" /dav/ 0 0 ""
                echo "OSTREL_DAVBASIC_LOG=$STATE/apache/access.log"
                dav_env_lines DAVDIGEST "$((BLOCK + 1))" "$STATE/dav-root/dav" /dav/ 0 0 ""
                dav_env_lines DAVS "$((BLOCK + 2))" "$STATE/dav-root/dav" /dav/ 1 1 "$STATE/tls/server.pem"
                dav_env_lines DAVUNTRUSTED "$((BLOCK + 3))" "$STATE/dav-root/dav" /dav/ 1 0 "$STATE/tls/untrusted.pem"
            } >>"$ENV_FILE"
            say "Apache WebDAV on $HOST:$BLOCK (Basic), $((BLOCK + 1)) (Digest), $((BLOCK + 2)) (https), $((BLOCK + 3)) (untrusted https)"
            return 0
        fi
        stop_one apache
    done
    server_failed "the Apache WebDAV test servers" \
        "no answer from apache2 ($(tail -n 3 "$STATE/apache/error.log" "$STATE/apache.out" 2>/dev/null | tr '\n' ' '))"
}

# The folder the npm WebDAV server is installed in (never globally), installing it when missing.
davnode_root() {
    local dest=$CACHE_DIR/${DAVNODE_PACKAGE//[^A-Za-z0-9.]/_}
    if [[ ! -f $dest/node_modules/webdav-server/package.json ]]; then
        mkdir -p "$dest"
        npm install --prefix "$dest" --no-audit --no-fund --silent "$DAVNODE_PACKAGE" >/dev/null 2>&1 || return 1
    fi
    [[ -f $dest/node_modules/webdav-server/package.json ]] || return 1
    chmod -R a+rX "$dest"
    echo "$dest"
}

write_davnode_script() {
    cat >"$STATE/davnode/server.js" <<'EOF'
// The npm WebDAV server of the tests: one user with Basic, a folder on disk at "/".
const [root, port, folder, user, password] = process.argv.slice(2);
const webdav = require(root + '/node_modules/webdav-server').v2;
const users = new webdav.SimpleUserManager();
const account = users.addUser(user, password, false);
const privileges = new webdav.SimplePathPrivilegeManager();
privileges.setRights(account, '/', ['all']);
const server = new webdav.WebDAVServer({
    hostname: '127.0.0.1',
    port: Number(port),
    requireAuthentification: true,
    httpAuthentication: new webdav.HTTPBasicAuthentication(users, 'Ostrel test'),
    privilegeManager: privileges,
    rootFileSystem: new webdav.PhysicalFileSystem(folder),
});
server.start(() => console.log('listening on ' + port));
EOF
}

start_davnode() {
    local root try node
    node=$(command -v node || true)
    if [[ -z $node ]] || ! command -v npm >/dev/null; then
        install_missing_packages nodejs npm || true
        node=$(command -v node || true)
    fi
    [[ -n $node ]] || { server_failed "the npm WebDAV test server" "node is not installed"; return 0; }
    root=$(davnode_root) || { server_failed "the npm WebDAV test server" "npm could not install $DAVNODE_PACKAGE"; return 0; }
    mkdir -p "$STATE/davnode"
    write_davnode_script
    chmod 0755 "$STATE/davnode"
    chmod 0644 "$STATE/davnode/server.js"
    for ((try = 0; try < START_TRIES; try++)); do
        pick_block || break
        # As the test user, like the other servers: what that user may not read is not served.
        launch_as davnode "$TEST_USER" "$node" "$STATE/davnode/server.js" "$root" "$BLOCK" \
            "$STATE/davnode-home" "$TEST_USER" "$TEST_PASS"
        if wait_for_dav "$LAUNCHED_PID" "http://$HOST:$BLOCK/"; then
            dav_env_lines DAVNODE "$BLOCK" "$STATE/davnode-home" / 0 0 "" >>"$ENV_FILE"
            say "the npm WebDAV server on $HOST:$BLOCK"
            return 0
        fi
        stop_one davnode
    done
    server_failed "the npm WebDAV test server" "no answer from node ($(tail -n 3 "$STATE/davnode.out" 2>/dev/null | tr '\n' ' '))"
}

start_s3rver() {
    local root try dir=$STATE/s3rver
    root=$(s3rver_root) || { server_failed "the s3rver test server" "s3rver could not be installed with npm"; return 0; }
    mkdir -p "$dir"
    for ((try = 0; try < START_TRIES; try++)); do
        pick_block || break
        launch s3rver "$(readlink -f "$(command -v node)")" "$root/node_modules/s3rver/bin/s3rver.js" \
            -d "$dir" -a "$HOST" -p "$BLOCK" --no-vhost-buckets --silent
        if wait_for_http "$LAUNCHED_PID" "$BLOCK"; then
            cat >>"$ENV_FILE" <<EOF
OSTREL_S3RVER_PORT=$BLOCK
OSTREL_S3RVER_USER=$S3RVER_KEY
OSTREL_S3RVER_PASS=$S3RVER_KEY
OSTREL_S3RVER_ROOT=$dir
EOF
            say "s3rver listening on $HOST:$BLOCK"
            return 0
        fi
        stop_one s3rver
    done
    server_failed "the s3rver test server" "no answer from s3rver ($(tail -n 3 "$STATE/s3rver.out" 2>/dev/null | tr '\n' ' '))"
}

## ---------------------------------------------------------------- stop

# Members of process group $1 still running executable $2 (a recycled id runs something else).
group_members() {
    local pgid=$1 exe=$2 pid group
    while read -r pid group; do
        [[ $group == "$pgid" ]] || continue
        [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "$exe" ]] && echo "$pid"
    done < <(ps -e -o pid=,pgid=)
    return 0
}

stop_one() {
    local name=$1 pid exe members i
    [[ -f $STATE/$name.pid ]] || return 0
    read -r pid exe <"$STATE/$name.pid"
    members=$(group_members "$pid" "$exe")
    if [[ -n $members ]]; then
        # shellcheck disable=SC2086  # one id per word
        kill -TERM $members 2>/dev/null || true  # some may have ended on their own meanwhile
        for ((i = 0; i < STOP_POLLS; i++)); do
            members=$(group_members "$pid" "$exe")
            [[ -z $members ]] && break
            sleep "$GREETING_POLL_SECONDS"
        done
        # shellcheck disable=SC2086
        [[ -z $members ]] || kill -KILL $members 2>/dev/null || true  # same: may have just ended
    fi
    # Reap our own child (it is one when stop_one runs within start); others' is harmless.
    wait "$pid" 2>/dev/null || true
    rm -f "$STATE/$name.pid"
}

stop_all() {
    local name user
    for name in "${SERVER_NAMES[@]}"; do stop_one "$name"; done
    if [[ -f $STATE/state ]]; then
        user=$(sed -n 's/^TEST_USER=//p' "$STATE/state")
        if [[ -n $user ]] && id "$user" >/dev/null 2>&1; then
            userdel "$user" 2>/dev/null || userdel -f "$user" || say "WARNING: could not remove user $user"
        fi
        rm -f "$STATE/state"
    fi
}

## ---------------------------------------------------------------- start

start_all() {
    mkdir -p "$STATE"
    # The test user must pass through to its home folder inside.
    chmod 0755 "$STATE"
    ENV_FILE=$STATE/servers.env
    : >"$ENV_FILE"
    chmod 0600 "$ENV_FILE"
    : >"$STATE/blocks"
    plan_ports

    if ((EUID != 0)); then
        server_failed "no test server" "starting them needs root (useradd, PAM)"
        return 0
    fi
    install_missing_packages "${SERVER_PACKAGES[@]}"
    make_certificates
    echo "OSTREL_TEST_CA=$STATE/tls/ca.pem" >>"$ENV_FILE"
    if ! make_test_user; then
        server_failed "no test server" "the test user could not be created"
        return 0
    fi
    start_vsftpd vsftpd "$STATE/tls/server.pem" "$STATE/tls/server.key" 1
    start_vsftpd untrusted "$STATE/tls/untrusted.pem" "$STATE/tls/untrusted.key" 0
    start_vsftpd perip "$STATE/tls/server.pem" "$STATE/tls/server.key" 1 \
        "$(printf 'max_per_ip=2\nlocal_max_rate=%s' "$LIMITED_RATE")"
    start_vsftpd rated "$STATE/tls/server.pem" "$STATE/tls/server.key" 1 \
        "$(printf 'max_per_ip=%s\nlocal_max_rate=%s' "$RATED_MAX_PER_IP" "$RATED_MAX_RATE")"
    start_pureftpd
    start_proftpd
    start_sshd
    make_dav_homes
    if install_apache; then
        start_apache
    else
        server_failed "the Apache WebDAV test servers" "apache2 could not be installed"
    fi
    start_davnode
    start_s3rver
}

main() {
    (($# == 2)) || die "usage: $0 start|stop STATEDIR"
    STATE=$(realpath -m "$2")
    case $1 in
        start) start_all ;;
        stop) stop_all ;;
        *) die "usage: $0 start|stop STATEDIR" ;;
    esac
}

main "$@"
