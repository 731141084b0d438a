# Sourced by the Wayland end-to-end tests: sway and mutter refuse root or misbehave under it,
# so they and their clients run as an unprivileged user.
#   start_user_session BUILD_DIR   makes $work (removed on exit, with every process in $pids
#                                  and every process group in $groups), $work/app (jox and
#                                  its fonts, readable by that user), $work/out (writable by
#                                  it), $rt (its runtime directory) and defines as_user.
# Returns 1 with a reason in $user_session_error when it cannot be done on this machine.
start_user_session() {
    local build=$1
    work=$(mktemp -d)
    pids=()
    groups=()
    trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
          for g in "${groups[@]}"; do kill -- "-$g" 2>/dev/null; done
          wait 2>/dev/null; rm -rf "$work"' EXIT
    chmod 755 "$work"
    mkdir -p "$work/app" "$work/out" "$work/rt" "$work/home"
    cp "$build/jox" "$build"/*.FON "$work/app/" || { user_session_error="no jox or fonts in $build"; return 1; }
    chmod -R a+rX "$work/app"
    chmod 700 "$work/rt"
    rt=$work/rt
    if [ "$(id -u)" -eq 0 ]; then
        if ! command -v setpriv >/dev/null; then user_session_error="running as root without setpriv"; return 1; fi
        local uid gid
        uid=$(id -u nobody 2>/dev/null) && gid=$(id -g nobody 2>/dev/null) ||
            { user_session_error="running as root with no user nobody"; return 1; }
        chown "$uid:$gid" "$work/out" "$work/rt" "$work/home"
        user=(setpriv --reuid="$uid" --regid="$gid" --clear-groups)
    else
        user=()
    fi
    return 0
}

# as_user VAR=VALUE... COMMAND...: COMMAND as that user, with only the given environment
# (and PATH, HOME, XDG_RUNTIME_DIR).
as_user() {
    "${user[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$rt" "$@"
}
