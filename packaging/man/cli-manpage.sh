#!/usr/bin/env bash
# Writes the manual page of firmware-upgrade-cli from the program's own --help texts, so the page
# says exactly what the program does.
#   cli-manpage.sh PROGRAM DATE > firmware-upgrade-cli.1
set -euo pipefail
program="$1"
date="$2"
version="$("$program" --version | awk '{print $NF}')"

# Qt's help layout to roff: the usage line, the description paragraphs, then "Options:" and
# "Arguments:" lists whose entries are "  TERM  DESCRIPTION" with indented continuation lines.
to_roff() {
  awk '
    function esc(s) {
      gsub(/\\/, "\\e", s); gsub(/-/, "\\-", s)
      sub(/^[.\047]/, "\\\\\\&&", s)
      return s
    }
    function flush() { if (term != "") { print ".TP"; print ".B " esc(term); print esc(text) } term = "" }
    NR == 1 { sub(/^Usage: /, ""); print ".PP"; print ".B " esc($0); next }
    /^[A-Z][A-Za-z ]*:$/ { flush(); list = 1; print ".PP"; print $0; next }
    /^$/ { flush(); next }
    list && /^  [^ ]/ {
      flush()
      line = substr($0, 3)
      split_at = match(line, /  +/)
      if (split_at) { term = substr(line, 1, split_at - 1); text = substr(line, split_at + RLENGTH) }
      else { term = line; text = "" }
      next
    }
    list && /^   / { sub(/^ +/, ""); text = text " " $0; next }
    { list = 0; print ".PP"; print esc($0) }
    END { flush() }
  '
}

cat <<EOF
.TH FIRMWARE-UPGRADE-CLI 1 "$date" "Firmware Upgrade Tool $version" "User Commands"
.SH NAME
firmware-upgrade-cli \\- keep a fleet of IP cameras up to date from the command line
.SH SYNOPSIS
.B firmware-upgrade-cli
.RI [ OPTIONS ]
.I COMMAND
.RI [ OPTIONS ]
.SH DESCRIPTION
EOF
"$program" --help | to_roff
echo ".SH COMMANDS"
for command in "library" "library status" "library records" "library tick" "library untick" \
               "library download" "scan" "upgrade"; do
  echo ".SS \"$command\""
  # shellcheck disable=SC2086
  "$program" $command --help | to_roff
done
cat <<'EOF'
.SH ENVIRONMENT
.TP
.B FWUP_PASSWORD
The password of the chosen cameras that the search could not log in to with the default camera
credentials, when no
.B \-\-password\-file
is given.
.TP
.B FWUP_TIME_SCALE
A testing aid: every wait of the tool runs this many times faster. Use it only against simulated
cameras.
.TP
.B QT_LOGGING_RULES
.B fut.trace=true
shows the trace lines.
.SH FILES
.TP
.I $XDG_CONFIG_HOME/Quorvane/Firmware Upgrade Tool.conf
The user's settings (default folder
.IR ~/.config ),
shared with
.BR firmware\-upgrade\-tool (1).
.TP
.I /etc/xdg/Quorvane/Firmware Upgrade Tool.conf
The machine settings:
.B URL
is the firmware server's address (there is no built-in one;
.B \-\-server
replaces it for one run).
.TP
.I $XDG_DATA_HOME/Quorvane
The firmware library (default folder
.IR ~/.local/share ),
unless the setting
.B Storage
or
.B \-\-storage
names another folder.
.SH SEE ALSO
.BR firmware\-upgrade\-tool (1)
EOF
