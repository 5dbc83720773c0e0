#!/usr/bin/env bash
# Starts and stops a private mDNS world for the Bonjour tests: a network namespace of its own
# with a veth pair (multicast on, a documentation-range address on one end, no route out), a
# private D-Bus system bus on a socket in the state folder, and avahi-daemon inside the
# namespace with its own configuration, runtime folder and (empty) static services.
#
#   scripts/avahi-netns.sh start STATEDIR   writes STATEDIR/avahi.env (KEY=VALUE lines)
#   scripts/avahi-netns.sh stop STATEDIR    stops what start began, by recorded process id,
#                                           and deletes the namespace
#   scripts/avahi-netns.sh restart-daemon STATEDIR
#                                           stops avahi-daemon and starts it again (its clients
#                                           see the daemon go and come back); the static services
#                                           in STATEDIR/services are announced afresh
#
# Clients reach the daemon over the private bus (DBUS_SYSTEM_BUS_ADDRESS=$OSTREL_AVAHI_BUS);
# no packet leaves the namespace. Needs root (network and mount namespaces). Exits non-zero
# when the daemon cannot start; the caller decides whether that fails or skips.
set -euo pipefail

readonly NS_ADDRESS=192.0.2.1       # TEST-NET-1; exists only inside the namespace
readonly NS_PREFIX=24
readonly LINK_PUBLIC=ostrelmd0      # the end avahi announces on
readonly LINK_PEER=ostrelmd1        # the other end, so the link is up and carries multicast
readonly READY_POLLS=100            # times POLL_SECONDS: the bounded wait for the daemon
readonly STOP_POLLS=30              # times POLL_SECONDS before SIGKILL on stop
readonly POLL_SECONDS=0.1
readonly AVAHI_RUNNING=2            # org.freedesktop.Avahi.Server.GetState: running

say() { echo "avahi-netns: $*" >&2; }
die() { say "ERROR: $*"; exit 1; }

# Test processes start this script side by side, so it installs nothing itself
# (two package installs at once would fight over dpkg's lock).
require_programs() {
    local program
    for program in ip unshare dbus-daemon dbus-send avahi-daemon mount; do
        command -v "$program" >/dev/null ||
            die "$program is missing (scripts/install-deps.sh installs it)"
    done
    [[ $(id -u) -eq 0 ]] || die "network namespaces need root"
}

write_bus_config() {
    local state=$1
    cat >"$state/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$state/bus.socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="org.freedesktop.Avahi"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
}

write_avahi_config() {
    local state=$1 host=$2
    cat >"$state/avahi.conf" <<EOF
[server]
host-name=$host
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=$LINK_PUBLIC
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000

[wide-area]
enable-wide-area=no

[publish]
publish-hinfo=no
publish-workstation=no
publish-addresses=yes

[reflector]
enable-reflector=no
EOF
}

avahi_state() {
    DBUS_SYSTEM_BUS_ADDRESS=$1 dbus-send --system --print-reply --dest=org.freedesktop.Avahi \
        / org.freedesktop.Avahi.Server.GetState 2>/dev/null | awk '/int32/ {print $2}'
}

is_alive() { [[ -n ${1:-} ]] && kill -0 "$1" 2>/dev/null; }

start() {
    local state=$1
    mkdir -p "$state"
    state=$(cd "$state" && pwd)
    require_programs

    local tag ns
    tag=$(od -An -N4 -tx4 /dev/urandom | tr -d ' ')
    ns=ostrel-mdns-$tag
    echo "$ns" >"$state/netns"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip -n "$ns" link add "$LINK_PUBLIC" type veth peer name "$LINK_PEER"
    ip -n "$ns" link set "$LINK_PUBLIC" multicast on up
    ip -n "$ns" link set "$LINK_PEER" multicast on up
    ip -n "$ns" addr add "$NS_ADDRESS/$NS_PREFIX" dev "$LINK_PUBLIC"

    mkdir -p "$state/run" "$state/services"
    write_bus_config "$state"
    write_avahi_config "$state" "ostrel-test-$tag"
    local bus="unix:path=$state/bus.socket"

    ip netns exec "$ns" dbus-daemon --config-file="$state/bus.conf" --nofork --nopidfile \
        >"$state/dbus.log" 2>&1 &
    echo $! >"$state/dbus.pid"
    local i
    for ((i = 0; i < READY_POLLS; i++)); do
        [[ -S $state/bus.socket ]] && break
        sleep "$POLL_SECONDS"
    done
    [[ -S $state/bus.socket ]] || die "the private bus did not start (see $state/dbus.log)"

    start_daemon "$state"

    cat >"$state/avahi.env" <<EOF
OSTREL_AVAHI_BUS=$bus
OSTREL_AVAHI_NETNS=$ns
OSTREL_AVAHI_ADDRESS=$NS_ADDRESS
EOF
    say "avahi-daemon runs in namespace $ns on $NS_ADDRESS, bus $bus"
}

# Starts avahi-daemon in the namespace of the state folder and waits until it runs.
start_daemon() {
    local state=$1 ns bus i
    ns=$(cat "$state/netns")
    bus="unix:path=$state/bus.socket"
    # ip netns exec and unshare both exec their command, so $! ends as avahi-daemon's own id.
    DBUS_SYSTEM_BUS_ADDRESS=$bus ip netns exec "$ns" unshare --mount --propagation private \
        "$0" run-daemon "$state" >>"$state/avahi.log" 2>&1 &
    echo $! >"$state/avahi.pid"
    for ((i = 0; i < READY_POLLS; i++)); do
        [[ $(avahi_state "$bus") == "$AVAHI_RUNNING" ]] && break
        is_alive "$(cat "$state/avahi.pid")" || break
        sleep "$POLL_SECONDS"
    done
    [[ $(avahi_state "$bus") == "$AVAHI_RUNNING" ]] ||
        die "avahi-daemon did not start (see $state/avahi.log)"
}

# Inside the namespace's private mount namespace: the daemon's fixed runtime folder and its
# static services folder become folders of the state folder, then the daemon takes over.
run_daemon() {
    local state=$1
    mkdir -p /run/avahi-daemon
    mount --bind "$state/run" /run/avahi-daemon
    mount --bind "$state/services" /etc/avahi/services
    exec avahi-daemon -f "$state/avahi.conf" --no-drop-root --no-chroot --no-rlimits \
        --no-proc-title
}

stop_pid_file() {
    local file=$1 pid i
    [[ -f $file ]] || return 0
    pid=$(cat "$file")
    if is_alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        for ((i = 0; i < STOP_POLLS; i++)); do
            is_alive "$pid" || break
            sleep "$POLL_SECONDS"
        done
        is_alive "$pid" && kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -f "$file"
}

stop() {
    local state=$1
    [[ -d $state ]] || return 0
    stop_pid_file "$state/avahi.pid"
    stop_pid_file "$state/dbus.pid"
    if [[ -f $state/netns ]]; then
        ip netns del "$(cat "$state/netns")" 2>/dev/null || true
        rm -f "$state/netns"
    fi
}

case ${1:-} in
start) [[ $# -eq 2 ]] || die "usage: $0 start STATEDIR"; start "$2" ;;
stop) [[ $# -eq 2 ]] || die "usage: $0 stop STATEDIR"; stop "$2" ;;
restart-daemon)
    [[ $# -eq 2 && -f $2/netns ]] || die "usage: $0 restart-daemon STATEDIR (of a started namespace)"
    stop_pid_file "$2/avahi.pid"
    start_daemon "$2"
    ;;
run-daemon) run_daemon "$2" ;;
*) die "usage: $0 start|stop|restart-daemon STATEDIR" ;;
esac
