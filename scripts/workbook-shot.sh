#!/usr/bin/env bash
# scripts/workbook-shot.sh [BUILD] [FRAMES]: the chart sheet of a workbook
# that kova convert made from a generated recording (FRAMES at 10 a second,
# default 216,000: six hours), as LibreOffice prints it under en_US, into
# docs/screenshots/workbook-chart.png (pdftoppm). BUILD is a native tree with
# kova and the benchmarks' make_recording (default build/release).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
frames="${2:-216000}"
cmake --build "$build" --target kova make_recording >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/recording/make_recording" "$work/recording.csv" csv "$frames"
"$build/tools/kova/kova" convert "$work/recording.csv" "$work/recording.xlsx"
# Only the summary and the chart pages: the frames would be thousands more.
LC_ALL=en_US.UTF-8 HOME="$work/home" soffice -env:UserInstallation="file://$work/lo" --headless \
  --convert-to 'pdf:calc_pdf_Export:{"PageRange":{"type":"string","value":"1-2"}}' \
  --outdir "$work" "$work/recording.xlsx" >/dev/null
pdftoppm -f 2 -l 2 -png -r 90 -singlefile "$work/recording.pdf" "$work/chart"
convert "$work/chart.png" -trim -bordercolor white -border 12 docs/screenshots/workbook-chart.png
echo "docs/screenshots/workbook-chart.png"
