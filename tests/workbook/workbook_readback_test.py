#!/usr/bin/env python3
"""kova convert's workbooks, read back by programs no one here wrote.

A recording in each format, made here line by line as the writers write
them (every kind of record, port events, times in three UTC offsets, check
values that read as numbers when a CSV is opened, values at exact halves of
their last decimal, a line that cannot be read, a cut last line), goes
through `kova convert`; openpyxl then finds every time a date-time to the
millisecond of the line's local time, every value a number equal to the
recording's value at its column's decimals, every check value, command and
raw cell the text written, the events as rows, the frozen header with its
filter and widths that fit the cells. The chart's XML has RH on a second
axis. The same recording split over sheets (convert_tool) reads back the
same, the chart covering every sheet. LibreOffice opens the workbook under
en_US and de_DE and shows the values as numbers of each locale. With
--emulator (wine), kova.exe's workbooks are read back the same (LibreOffice
has seen the same library's workbooks natively).
"""
import argparse
import datetime
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

import openpyxl

HEADER = ("time,framing,kind,check,check_received,check_computed,T,RH,AH,TAH,DEWP,"
          "command,tt,trh,tah,raw").split(",")
VALUES = {"T": 1, "RH": 1, "AH": 2, "TAH": 2, "DEWP": 1, "tt": 1, "trh": 1, "tah": 2}
# The workbook's columns: the recording's with the offset after the time,
# port and reason at the end.
SHEET = ["time", "utc_offset"] + HEADER[1:] + ["port", "reason"]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def shortest(x):
    """The shortest decimal that reads back to the same float (the writers' form)."""
    if x != x:
        return "nan"
    if x in (float("inf"), float("-inf")):
        return "inf" if x > 0 else "-inf"
    for p in range(1, 10):
        s = "%.*g" % (p, x)
        if f32(float(s)) == x:
            return s
    return repr(x)


class Row:
    def __init__(self, local, offset, expect=None, **cells):
        self.local = local      # datetime of the local time the line shows
        self.offset = offset    # "+09:00"
        self.cells = cells      # column -> text as the recording has it
        self.expect = expect or {}  # column -> the cell's text where it is not the recording's
        self.event = cells.get("kind", "").startswith("port-")

    def time_text(self):
        return self.local.strftime("%Y-%m-%dT%H:%M:%S.") + "%03d" % (self.local.microsecond // 1000) + self.offset

    def csv(self):
        out = [self.time_text()]
        for name in HEADER[1:]:
            v = self.cells.get(name, "")
            if any(c in v for c in ',"\r\n'):
                v = '"' + v.replace('"', '""') + '"'
            out.append(v)
        return ",".join(out) + "\n"

    def json(self):
        if self.event:
            obj = {"time": self.time_text(), "event": self.cells["kind"], "port": self.cells["port"],
                   "reason": self.cells.get("reason", "")}
            return json.dumps(obj, separators=(",", ":")) + "\n"
        parts = ['"time":' + json.dumps(self.time_text())]
        for name in HEADER[1:]:
            v = self.cells.get(name, "")
            if v == "":
                continue
            if name in VALUES:
                parts.append('"%s":%s' % (name, "null" if v in ("inf", "-inf", "nan") else v))
            else:
                parts.append('"%s":%s' % (name, json.dumps(v)))
        return "{" + ",".join(parts) + "}\n"


def make_rows():
    rows = []
    start = datetime.datetime(2026, 12, 31, 9, 15, 2, 123000)
    offsets = ["+09:00", "-03:30", "+00:00"]
    # Values at exact halves of their last decimal (25.25, 10.125), and
    # values of binary frames with more digits than a column shows.
    specials = [25.25, 10.125, 0.05, -3.25, 99.95, 23.123456, 1e-7, 12345.678]
    seq = 0
    for i in range(2400):
        local = start + datetime.timedelta(milliseconds=100 * i + (i * 7) % 10)
        off = offsets[i % 3]
        kind = i % 12
        if kind < 6:
            vals = [f32(20 + (i % 97) / 7.0), f32(40 + (i % 53) / 3.0), f32(9 + (i % 11) / 8.0),
                    f32(11.5), f32(10 + (i % 13) / 9.0)]
            if i % 12 == 3:
                vals[0] = f32(specials[(i // 12) % len(specials)])
                vals[2] = f32(specials[(i // 12 + 3) % len(specials)])
            cells = dict(zip(["T", "RH", "AH", "TAH", "DEWP"], [shortest(v) for v in vals]))
            binary = i % 2 == 1
            rows.append(Row(local, off, framing="binary" if binary else "text", kind="data", check="ok",
                            check_received="8E93" if binary else "0097"[:2],
                            check_computed="8E93" if binary else "00", raw="2420" + "%04X" % seq, **cells))
        elif kind == 6:
            rows.append(Row(local, off, framing="text", kind="data", check="bad", check_received="07",
                            check_computed="06", raw="242032352E33"))
        elif kind == 7:
            rows.append(Row(local, off, framing="binary", kind="reply", check="ok", check_received="0097",
                            check_computed="0097", command="g", tt=shortest(f32(25)), trh=shortest(f32(50)),
                            tah=shortest(f32(11.505)), raw="23636D6467"))
        elif kind == 8:
            rows.append(Row(local, off, framing="text", kind="reply", check="ok", check_received="46",
                            check_computed="46", command="," if i % 24 == 8 else "\\x01", raw="24636D6461"))
        elif kind == 9:
            rows.append(Row(local, off, kind="unreadable", raw="78797A" * (1 + i % 40)))
        elif kind == 10:
            rows.append(Row(local, off, framing="binary", kind="other", check="bad", raw="23"))
        else:
            rows.append(Row(local, off, kind="port-lost" if i % 24 == 11 else "port-back", port="COM3",
                            reason="the device was removed" if i % 24 == 11 else "now /dev/ttyUSB1"))
        seq += 1
    # A reason with a byte of a Windows code page (JSON lines: \u00E4, the
    # byte; CSV: the character) and a control, which XML cannot carry.
    rows.append(Row(start + datetime.timedelta(seconds=299), "+01:00",
                    expect={"reason": "Zugriff verweigert \u00e4 \\x01"}, kind="port-lost", port="COM3",
                    reason="Zugriff verweigert \u00e4 \x01"))
    # A passed frame whose value no cell holds as a number (CSV only: JSON
    # writes null, read back as nan).
    rows.append(Row(start + datetime.timedelta(seconds=300), "+00:00", framing="binary", kind="data",
                    check="ok", check_received="1234", check_computed="1234", T="inf", RH="45.5",
                    raw="2320"))
    return rows


def write_recording(path, rows, fmt):
    with open(path, "w", newline="", encoding="utf-8") as f:
        if fmt == "csv":
            f.write(",".join(HEADER) + ",port,reason\n")
        for n, r in enumerate(rows):
            line = r.csv() if fmt == "csv" else r.json()
            if fmt == "csv":
                # Port and reason columns at the end (events only).
                line = line[:-1] + "," + csvcell(r.cells.get("port", "")) + "," + csvcell(r.cells.get("reason", "")) + "\n"
            f.write(line)
            if n == 1000:
                f.write("this line is no record\n")
        f.write(rows[0].csv()[:25] if fmt == "csv" else rows[0].json()[:25])  # cut short


def csvcell(v):
    return '"' + v.replace('"', '""') + '"' if any(c in v for c in ',"') else v


def expected_value(name, text):
    """The number a cell holds for a value: the value at its column's decimals."""
    x = f32(float(text))
    return float("%.*f" % (VALUES[name], x))


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=240, **kw)


def rows_of(wb, sheets):
    out = []
    for name in sheets:
        ws = wb[name]
        header = [c.value for c in ws[1]]
        check(header == SHEET, "%s header %s" % (name, header))
        check(ws.freeze_panes == "A2", "%s frozen at %s" % (name, ws.freeze_panes))
        check(ws.auto_filter.ref == "A1:%s%d" % (openpyxl.utils.get_column_letter(len(SHEET)), ws.max_row),
              "%s filter %s" % (name, ws.auto_filter.ref))
        for row in ws.iter_rows(min_row=2):
            out.append((name, row))
    return out


def verify_rows(wb, sheets, rows, fmt):
    got = rows_of(wb, sheets)
    check(len(got) == len(rows), "%d rows, the recording has %d" % (len(got), len(rows)))
    widths = {}
    for (sheet, cells), r in zip(got, rows):
        by = {SHEET[i]: cells[i] for i in range(len(SHEET))}
        where = "%s!%d" % (sheet, cells[0].row)
        t = by["time"].value
        check(isinstance(t, datetime.datetime), where + " time is a date-time: %r" % (t,))
        if isinstance(t, datetime.datetime):
            check(abs((t - r.local).total_seconds()) < 0.0005 and
                  round(t.microsecond / 1000) % 1000 == r.local.microsecond // 1000,
                  where + " time %s, the line says %s" % (t, r.local))
            check(by["time"].number_format == "yyyy-mm-dd hh:mm:ss.000", where + " time format")
        check(by["utc_offset"].value == r.offset, where + " offset %r" % by["utc_offset"].value)
        for name in SHEET[2:]:
            c = by[name]
            text = r.cells.get(name, "")
            if fmt == "jsonl" and name in VALUES and text in ("inf", "-inf"):
                text = "nan"
            if name in VALUES and text not in ("", "inf", "-inf", "nan"):
                want = expected_value(name, text)
                check(isinstance(c.value, float) or isinstance(c.value, int),
                      where + " %s is a number: %r" % (name, c.value))
                check(c.value == want, where + " %s = %r, the recording's %s at %d decimals is %r" %
                      (name, c.value, text, VALUES[name], want))
                check(c.number_format == ("0.0" if VALUES[name] == 1 else "0.00"),
                      where + " %s format %s" % (name, c.number_format))
                shown = "%.*f" % (VALUES[name], want)
            else:
                want = r.expect.get(name, text if text != "" else None)
                check(c.value == want, where + " %s = %r, written %r" % (name, c.value, want))
                check(c.value is None or c.data_type == "s", where + " %s is text" % name)
                shown = text
            widths[name] = max(widths.get(name, len(name)), len(shown))
    ws = wb[sheets[0]]
    for i, name in enumerate(SHEET):
        width = ws.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width
        need = min(widths.get(name, len(name)), 80) if name != "time" else 23
        check(width is not None and width >= need, "column %s is %s wide for %d characters" % (name, width, need))


def verify_chart(path, sheets):
    with zipfile.ZipFile(path) as z:
        charts = [n for n in z.namelist() if n.startswith("xl/charts/chart")]
        check(len(charts) == 1, "one chart: %s" % charts)
        xml = z.read(charts[0]).decode()
        check("xl/chartsheets/sheet1.xml" in z.namelist(), "a chart sheet")
    groups = re.findall(r"<c:scatterChart>.*?</c:scatterChart>", xml)
    check(len(groups) == 2, "two scatter groups: %d" % len(groups))
    if len(groups) != 2:
        return
    refs = [re.findall(r"<c:yVal><c:numRef><c:f>(.*?)</c:f>", g) for g in groups]
    quoted = lambda s: "'%s'" % s if " " in s else s
    want1 = [quoted(s) + "!$%s$2" % col for col in ("H", "L") for s in sheets]
    want2 = [quoted(s) + "!$I$2" for s in sheets]
    check([r.split(":")[0] for r in refs[0]] == want1, "T and DEWP on the first axis: %s" % refs[0])
    check([r.split(":")[0] for r in refs[1]] == want2, "RH on the second axis: %s" % refs[1])
    check('<c:axPos val="r"/>' in xml and '<c:crosses val="max"/>' in xml, "a second y axis on the right")
    # One legend entry per line: the repeats on later sheets have none (a
    # legend entry's index is its series' index: T..., DEWP..., RH...).
    deleted = [int(i) for i in re.findall(r'<c:legendEntry><c:idx val="(\d+)"/><c:delete val="1"/>', xml)]
    n = len(sheets)
    check(deleted == [i for i in range(3 * n) if i % n != 0], "legend entries deleted: %s" % deleted)
    xs = re.findall(r"<c:xVal><c:numRef><c:f>(.*?)</c:f>", xml)
    check(all(x.split("!")[1].startswith("$A$2:$A$") for x in xs), "time on x: %s" % xs[:3])


def summary(wb):
    ws = wb["Summary"]
    return {r[0].value: r[1].value for r in ws.iter_rows() if r[0].value is not None}


def libreoffice(path, tmp, rows):
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    check(soffice is not None, "LibreOffice (soffice) is installed (scripts/install-deps.sh)")
    if soffice is None:
        return
    t = next(r for r in rows if r.cells.get("kind") == "data" and r.cells.get("check") == "ok")
    value = "%.1f" % expected_value("T", t.cells["T"])
    ms = ".%03d" % (t.local.microsecond // 1000)
    for loc, sep in (("en_US.UTF-8", "."), ("de_DE.UTF-8", ",")):
        out = os.path.join(tmp, "pdf-" + loc)
        env = dict(os.environ, LC_ALL=loc, LANG=loc, HOME=os.path.join(tmp, "home-" + loc))
        p = run([soffice, "-env:UserInstallation=file://" + os.path.join(tmp, "lo-" + loc), "--headless",
                 "--convert-to", 'pdf:calc_pdf_Export:{"PageRange":{"type":"string","value":"1-4"}}',
                 "--outdir", out, path], env=env)
        pdf = os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".pdf")
        check(p.returncode == 0 and os.path.exists(pdf), "LibreOffice under %s: %s %s" % (loc, p.returncode, p.stderr[-300:]))
        if not os.path.exists(pdf):
            continue
        text = run(["pdftotext", "-layout", pdf, "-"]).stdout
        # The frames page: the value and the millisecond in the locale's own
        # decimal sign (numbers, not text); the chart page has its axis titles.
        check(value.replace(".", sep) in text, "%s shows T %s" % (loc, value.replace(".", sep)))
        check(ms.replace(".", sep) in text, "%s shows the millisecond %s" % (loc, ms.replace(".", sep)))
        check("RH (%)" in text and "DEWP (°C)" in text, "%s shows the chart's legend" % loc)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kova", required=True)
    ap.add_argument("--convert-tool", required=True)
    ap.add_argument("--keep", help="copy the CSV's workbook here")
    ap.add_argument("--emulator", default="", help="runs --kova and --convert-tool (wine for the Windows tree)")
    a = ap.parse_args()
    emulator = a.emulator.split() if a.emulator else []
    a.kova = emulator + [a.kova]
    a.convert_tool = emulator + [a.convert_tool]
    # A Windows program takes Windows paths (wine's Z: is /; a leading "/"
    # would be an option of CLI11 on Windows).
    win = (lambda p: "Z:" + p.replace("/", "\\")) if emulator else (lambda p: p)
    tmp = tempfile.mkdtemp(prefix="kova-workbook-")
    try:
        rows = make_rows()
        for fmt in ("csv", "jsonl"):
            rec = os.path.join(tmp, "run." + fmt)
            out = os.path.join(tmp, "run-%s.xlsx" % fmt)
            # JSON lines write no infinity: the last row's T reads back as nan.
            write_recording(rec, rows, fmt)
            p = run(a.kova + ["convert", win(rec), win(out)])
            check(p.returncode == 0, "%s: exit %d %s" % (fmt, p.returncode, p.stderr))
            # Line 1002 (CSV, after the header) or 1002 (JSON lines) is no
            # record; the last line is cut short.
            bad = 1003 if fmt == "csv" else 1002
            last = len(rows) + 2 + (1 if fmt == "csv" else 0)
            check("2 lines of %s could not be read" % win(rec) in p.stderr, "%s: bad lines told: %s" % (fmt, p.stderr))
            check("line %d: " % bad in p.stderr and "line %d: the line is cut short" % last in p.stderr,
                  "%s: the bad lines' numbers %d, %d in %s" % (fmt, bad, last, p.stderr))
            wb = openpyxl.load_workbook(out)
            check(wb.sheetnames == ["Summary", "Chart", "Frames"], "sheets %s" % wb.sheetnames)
            verify_rows(wb, ["Frames"], rows, fmt)
            s = summary(wb)
            n_events = sum(1 for r in rows if r.event)
            n_bad = sum(1 for r in rows if r.cells.get("check") == "bad")
            n_unread = [r for r in rows if r.cells.get("kind") == "unreadable"]
            # Under wine the path is the Windows program's (Z:\tmp\...).
            source = str(s.get("Source file"))
            check(source == os.path.abspath(rec) if not emulator else source.replace("\\", "/").endswith(rec),
                  "summary source %r" % source)
            check(s.get("Format") == ("CSV" if fmt == "csv" else "JSON lines"), "summary format")
            check(s.get("Frames passed") == len(rows) - n_events - n_bad - len(n_unread), "summary passed %r" % s.get("Frames passed"))
            check(s.get("Frames failed") == n_bad, "summary failed")
            check(s.get("Unreadable runs") == len(n_unread), "summary runs")
            check(s.get("Unreadable bytes") == sum(len(r.cells["raw"]) // 2 for r in n_unread), "summary bytes")
            check(s.get("Port events") == n_events, "summary events")
            check(s.get("Lines that could not be read") == 2, "summary bad lines")
            check(s.get(bad) is not None and s.get(last) == "the line is cut short (no line end)",
                  "summary lists lines %d and %d" % (bad, last))
            check(s.get("Last line cut short") == "yes", "summary cut short")
            verify_chart(out, ["Frames"])
            if fmt == "csv" and not emulator:
                libreoffice(out, tmp, rows)
                if a.keep:
                    shutil.copy(out, a.keep)

        # Split over sheets: the same rows, the chart over all of them.
        rec = os.path.join(tmp, "run.csv")
        out = os.path.join(tmp, "split.xlsx")
        p = run(a.convert_tool + [win(rec), win(out), "1000"])
        check(p.returncode == 0, "convert_tool: %s" % p.stderr)
        wb = openpyxl.load_workbook(out)
        sheets = ["Frames", "Frames 2", "Frames 3"]
        check(wb.sheetnames == ["Summary", "Chart"] + sheets, "split sheets %s" % wb.sheetnames)
        verify_rows(wb, sheets, rows, "csv")
        verify_chart(out, sheets)

        # Exit codes and what is left behind.
        letter = os.path.join(tmp, "letter.txt")
        with open(letter, "w") as f:
            f.write("Dear reader,\nthis is no recording.\n")
        kept = os.path.join(tmp, "kept.xlsx")
        with open(kept, "w") as f:
            f.write("mine")
        for args, says, leaves in (
                ([letter, os.path.join(tmp, "x.xlsx")], "not a recording", os.path.join(tmp, "x.xlsx")),
                ([os.path.join(tmp, "missing.csv"), os.path.join(tmp, "y.xlsx")], "cannot open", os.path.join(tmp, "y.xlsx")),
                ([rec, kept], "exists", None),
                ([rec, os.path.join(tmp, "z.xls")], "must end in .xlsx", os.path.join(tmp, "z.xls")),
                ([rec], "OUT", None)):
            p = run(a.kova + ["convert"] + [win(x) for x in args])
            check(p.returncode == 2 and says in p.stderr, "convert %s: exit %d, %s" % (args, p.returncode, p.stderr))
            if leaves:
                check(not os.path.exists(leaves), "no %s left" % leaves)
        check(open(kept).read() == "mine", "an existing file is not overwritten")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print("%d failed" % len(failures))
        return 1
    print("workbook read back: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
