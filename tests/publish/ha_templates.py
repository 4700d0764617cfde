#!/usr/bin/env python3
"""Evaluates kova's Home Assistant discovery configs on kova's payloads the
way Home Assistant's MQTT sensor does, and checks what the sensor would show.

Input: a file of JSON lines, each either {"config": {...}} (a discovery
config) or {"topic": ..., "kind": ..., "payload": ...} (a message kova
publishes). Every config's value template is rendered on every message of
its state topic, in Jinja2's immutable sandbox (Home Assistant's template
environment is one) with StrictUndefined: any use of a variable or key that
is not there raises, where Home Assistant logs a template warning. As the
MQTT value template does, the payload is `value` and its JSON `value_json`;
the result is a string, stripped. As the sensor with a numeric state does,
"" is ignored (the old value stays, shown as current), "None" is unknown,
anything else must be a number.

Exit 0 when every render gives the payload's value, or unknown where the
payload does not carry it; else 1, with a line per problem.
"""
import json
import math
import re
import sys

from jinja2 import StrictUndefined, UndefinedError
from jinja2.sandbox import ImmutableSandboxedEnvironment

ENV = ImmutableSandboxedEnvironment(undefined=StrictUndefined)
# The filters and tests Home Assistant adds to Jinja2's; a template that uses
# none of them renders here as it does there.
HA_ONLY = {"float", "int", "round", "timestamp_local", "as_datetime", "from_json", "to_json", "is_number"}


def render(template, payload):
    variables = {"value": payload}
    try:
        variables["value_json"] = json.loads(payload)
    except ValueError:
        pass
    return str(ENV.from_string(template).render(variables)).strip()


def sensor_state(rendered):
    if rendered == "":
        return "ignored"
    if rendered == "None":
        return None
    return float(rendered)


def check_config(config, problems):
    name = config.get("unique_id", "?")
    template = config["value_template"]
    used = set(re.findall(r"\|\s*(\w+)", template)) | set(re.findall(r"\bis\s+(?:not\s+)?(\w+)", template))
    for word in used & HA_ONLY:
        problems.append(f"{name}: uses {word}, which Home Assistant defines its own way")
    if config.get("device_class") == "absolute_humidity" and config.get("unit_of_measurement") not in ("g/m\u00b3", "mg/m\u00b3"):
        problems.append(f"{name}: absolute_humidity needs g/m\u00b3 or mg/m\u00b3")
    if "availability" in config:
        if config.get("availability_mode") != "all" or len(config["availability"]) != 2:
            problems.append(f"{name}: the readings need both availability topics, mode all")
        if "availability_topic" in config:
            problems.append(f"{name}: availability and availability_topic together")
    precision = config.get("suggested_display_precision")
    if precision is not None and not isinstance(precision, int):
        problems.append(f"{name}: suggested_display_precision is not a whole number")
    if config.get("entity_category") not in (None, "diagnostic", "config"):
        problems.append(f"{name}: entity_category {config['entity_category']}")
    for key in ("device", "origin"):
        if key not in config or "name" not in config[key]:
            problems.append(f"{name}: no {key} block with a name")


def main(path):
    configs, messages = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            item = json.loads(line)
            (configs if "config" in item else messages).append(item.get("config", item))
    problems = []

    # The harness itself: a bare key template on a payload without the key
    # must fail here, as it warns there.
    short = next(m for m in messages if m["kind"] == "short text")
    try:
        render("{{ value_json.AH }}", short["payload"])
        problems.append("the environment let an absent key pass")
    except UndefinedError:
        pass

    renders = 0
    for config in configs:
        check_config(config, problems)
        key = re.search(r"value_json\.(\w+)", config["value_template"]).group(1)
        for message in messages:
            if message["topic"] != config["state_topic"]:
                continue
            where = f'{config["unique_id"]} on {message["kind"]} {message["payload"]}'
            try:
                rendered = render(config["value_template"], message["payload"])
            except UndefinedError as e:
                problems.append(f"{where}: undefined: {e}")
                continue
            renders += 1
            try:
                state = sensor_state(rendered)
            except ValueError:
                problems.append(f"{where}: {rendered!r} is not a number")
                continue
            wanted = json.loads(message["payload"]).get(key)
            if state == "ignored":
                problems.append(f"{where}: renders empty (the old value would stay)")
            elif wanted is None:
                if state is not None:
                    problems.append(f"{where}: {rendered!r} where the payload has no {key}")
            elif state is None or not math.isclose(state, wanted, rel_tol=1e-9, abs_tol=1e-12):
                problems.append(f"{where}: {rendered!r}, not {wanted}")
    for p in problems:
        print(p)
    print(f"{len(configs)} configs, {len(messages)} messages, {renders} renders, {len(problems)} problems")
    return 1 if problems or renders == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
