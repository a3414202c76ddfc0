#!/usr/bin/env bash
# The image decoders' fuzz targets alone (the own PNG decoder, BMP, TGA, the
# raw formats, DDS and the loader chain); takes tools/fuzz.sh's options.
#   tools/fuzz-images.sh [-n RUNS] [-t SECONDS] [-j JOBS] [-w WORK_DIR] [RUNS]
exec "$(dirname "$0")/fuzz.sh" "$@" images
