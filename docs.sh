#!/usr/bin/env bash
# Generates the engine's API reference from its public headers into build/docs/html (start at
# build/docs/html/index.html). Fails, listing them, when a public declaration has no documentation.
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/scripts/common.sh"

norvo_install doxygen
norvo_leave_sudo "$@"
cd "$NORVO_ROOT"
NORVO_VERSION=$(norvo_version)
export NORVO_VERSION
rm -rf build/docs
mkdir -p build/docs
doxygen docs/Doxyfile
echo "API reference: $NORVO_ROOT/build/docs/html/index.html"
