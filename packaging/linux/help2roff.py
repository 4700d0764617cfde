#!/usr/bin/env python3
"""Writes a manual page from a program's own --help, so that the page says what
the program says and cannot fall behind it.

help2roff.py OUT NAME SUMMARY PROGRAM [--commands] [--see-also A,B]

With --commands the program's "Subcommands:" block is read too, and each
command's own --help becomes a subsection of COMMANDS. Option lines in the
CLI11 layout ("  -p,--port P REQUIRED      what it is", continued under the
description) become tagged paragraphs; every other line is kept as written.
"""
import datetime
import os
import re
import subprocess
import sys

OPTION = re.compile(r"^  (-\S.*?)(?:\s{2,}(\S.*))?$")
CONTINUATION = re.compile(r"^\s{6,}(\S.*)$")
HEADING = re.compile(r"^([A-Z][A-Za-z -]*):$")


def run_help(program, *args):
    env = dict(os.environ, COLUMNS="80", LC_ALL="C")
    out = subprocess.run([program, *args, "--help"], capture_output=True, text=True, env=env,
                         timeout=30)
    if out.returncode != 0:
        sys.exit(f"help2roff: {' '.join([program, *args])} --help exited {out.returncode}: {out.stderr}")
    return out.stdout


def esc(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text.startswith((".", "'")):
        text = "\\&" + text
    return text


def option_tag(spec):
    # "-p,--port P REQUIRED" -> bold option names, the value's name in italics.
    names, _, rest = spec.partition(" ")
    tag = ", ".join(f"\\fB{esc(n)}\\fR" for n in names.split(","))
    if rest:
        tag += " \\fI" + esc(rest.strip()) + "\\fR"
    return tag


def body(text, skip_usage=True):
    """The help text as roff: headings as bold lines, options as tagged paragraphs."""
    out = []
    lines = text.rstrip("\n").split("\n")
    i = 0
    in_nf = False

    def end_nf():
        nonlocal in_nf
        if in_nf:
            out.append(".fi")
            in_nf = False

    while i < len(lines):
        line = lines[i].rstrip()
        i += 1
        if skip_usage and line.startswith("Usage: "):
            continue
        if not line:
            end_nf()
            out.append(".PP")
            continue
        m = HEADING.match(line)
        if m:
            end_nf()
            out.append(".PP")
            out.append("\\fB" + esc(m.group(1)) + "\\fR")
            continue
        m = OPTION.match(line)
        if m:
            end_nf()
            desc = [m.group(2)] if m.group(2) else []
            while i < len(lines) and CONTINUATION.match(lines[i]) and not OPTION.match(lines[i]):
                desc.append(CONTINUATION.match(lines[i]).group(1))
                i += 1
            out.append(".TP")
            out.append(option_tag(m.group(1)))
            out.append(esc(" ".join(desc)) if desc else "")
            continue
        if not in_nf:
            out.append(".nf")
            in_nf = True
        out.append(esc(line))
    end_nf()
    # Collapse paragraph marks that follow each other.
    cleaned = []
    for l in out:
        if l == ".PP" and cleaned and cleaned[-1] in (".PP", ".TP"):
            continue
        cleaned.append(l)
    while cleaned and cleaned[0] == ".PP":
        cleaned.pop(0)
    return cleaned


def usage_line(text):
    for line in text.split("\n"):
        if line.startswith("Usage: "):
            return line[len("Usage: "):].strip()
    return ""


def subcommands(text):
    names, inside = [], False
    for line in text.split("\n"):
        if line.strip() == "Subcommands:":
            inside = True
            continue
        if inside:
            m = re.match(r"^  (\S+)\s{2,}(.*)$", line)
            if not m:
                if line.strip():
                    break
                continue
            names.append((m.group(1), m.group(2)))
    return names


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    out_path, name, summary, program = argv[1:5]
    rest = argv[5:]
    with_commands = "--commands" in rest
    see_also = []
    if "--see-also" in rest:
        see_also = rest[rest.index("--see-also") + 1].split(",")
    top = run_help(program)
    date = os.environ.get("KOVA_MAN_DATE") or datetime.date.today().isoformat()
    roff = [f'.TH {name.upper()} 1 "{date}" "{esc(name)}" "User Commands"',
            ".SH NAME", f"{esc(name)} \\- {esc(summary)}", ".SH SYNOPSIS"]
    usage = usage_line(top) or name
    roff.append("\\fB" + esc(usage.split(" ")[0].split("/")[-1]) + "\\fR " + esc(" ".join(usage.split(" ")[1:])))
    commands = subcommands(top) if with_commands else []
    for cmd, _ in commands:
        sub = run_help(program, cmd)
        roff.append(".br")
        roff.append("\\fB" + esc(name) + "\\fR " + esc(usage_line(sub).split(" ", 1)[1] if " " in usage_line(sub) else cmd))
    roff.append(".SH DESCRIPTION")
    roff += body(top)
    if commands:
        roff.append(".SH COMMANDS")
        for cmd, what in commands:
            roff.append(f".SS {esc(cmd)}")
            roff += body(run_help(program, cmd))
    if see_also:
        roff.append(".SH SEE ALSO")
        roff.append(",\n".join(f"\\fB{esc(s)}\\fR(1)" for s in see_also))
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(roff) + "\n")


if __name__ == "__main__":
    main(sys.argv)
