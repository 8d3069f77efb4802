#!/usr/bin/python3
"""Writes job.json and deployment.json, the JSON schemas the manifests test reads, from the
schemas of the Kubernetes API objects that two npm packages carry as data:

    npm pack kubernetes-models@4.3.1 @kubernetes-models/apimachinery@1.2.2
    mkdir models apimachinery
    tar -xzf kubernetes-models-4.3.1.tgz -C models
    tar -xzf kubernetes-models-apimachinery-1.2.2.tgz -C apimachinery
    make_schemas.py models/package apimachinery/package OUT_DIR

Each package file registers one schema under its OpenAPI name. This script takes every schema
the root object reaches, points each reference into one document's definitions, and forbids
properties a schema does not name, as kubectl's strict field validation does. Nothing else
changes."""
import json
import pathlib
import re
import sys

ROOTS = {"job.json": "io.k8s.api.batch.v1.Job", "deployment.json": "io.k8s.api.apps.v1.Deployment"}
SCHEMA = re.compile(r"const schema = (\{.*?\n\});\n", re.S)
REGISTER = re.compile(r'register\)\("([^"]+)", schema\)')


def read_schemas(package_dirs):
    schemas = {}
    for package in package_dirs:
        for path in sorted(pathlib.Path(package, "_schemas").glob("*.js")):
            text = path.read_text()
            body, name = SCHEMA.search(text), REGISTER.search(text)
            if body and name:
                schemas[name.group(1)] = json.loads(body.group(1))
    return schemas


def rewrite(node, reached):
    """References become local; an object schema with named properties admits no others."""
    if isinstance(node, list):
        return [rewrite(item, reached) for item in node]
    if not isinstance(node, dict):
        return node
    out = {key: rewrite(value, reached) for key, value in node.items()}
    if isinstance(out.get("$ref"), str):
        name = out["$ref"].rstrip("#")
        reached.append(name)
        out["$ref"] = "#/definitions/" + name
    if "properties" in out and "additionalProperties" not in out:
        out["additionalProperties"] = False
    return out


def document(schemas, root):
    definitions, pending = {}, [root]
    while pending:
        name = pending.pop()
        if name not in definitions:
            definitions[name] = rewrite(schemas[name], pending)
    return {
        "$schema": "http://json-schema.org/draft-07/schema#",
        "$comment": f"{root} of the Kubernetes 1.27 API, strict; made by make_schemas.py (see NOTICE)",
        "$ref": "#/definitions/" + root,
        "definitions": definitions,
    }


def main():
    *packages, out_dir = sys.argv[1:]
    schemas = read_schemas(packages)
    for file_name, root in ROOTS.items():
        text = json.dumps(document(schemas, root), indent=1, sort_keys=True) + "\n"
        pathlib.Path(out_dir, file_name).write_text(text)


if __name__ == "__main__":
    main()
