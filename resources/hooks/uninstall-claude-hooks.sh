#!/bin/bash
# Run by the settings window under /bin/bash with this file's path as its only argument. The work is
# done by tarnlight-agent-config, which ships in the helpers folder of the same tree:
# <prefix>/share/tarnlight/hooks/uninstall-claude-hooks.sh -> <prefix>/libexec/tarnlight/tarnlight-agent-config
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)" || exit 1
exec "$here/../../../libexec/tarnlight/tarnlight-agent-config" claude-hooks uninstall </dev/null
