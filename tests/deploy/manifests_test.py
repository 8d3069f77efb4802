#!/usr/bin/python3
"""The Kubernetes manifests are valid Job and Deployment objects by the schemas in schemas/, run
the image that scripts/image.sh builds, locked down, leave the proxy's container to the proxy,
and retry as long as a failover of the store takes:
usage: manifests_test.py MANIFEST_DIR IMAGE README (IMAGE is name:version)."""
import json
import os
import pathlib
import re
import sys

try:
    import jsonschema
    import yaml
except ImportError as missing:
    if os.environ.get("CI") == "true":
        sys.exit(f"FAIL: {missing.name} is missing (python3-yaml, python3-jsonschema)")
    print("skipped: install python3-yaml and python3-jsonschema to check the manifests")
    sys.exit(77)

manifest_dir, image, readme = pathlib.Path(sys.argv[1]), sys.argv[2], pathlib.Path(sys.argv[3])
version = image.split(":", 1)[1]
# The manifests name a placeholder under a registry host: a bare name resolves to a public one.
pushed_image = "registry.example.com/pakstow/" + image
schema_dir = pathlib.Path(__file__).parent / "schemas"
schemas = {"Job": "job.json", "Deployment": "deployment.json"}
failures = []

# How long a failover of the store may keep it from accepting a run: a failover manager with the
# sample settings (ttl 30 s, loop_wait 10 s) elects a new primary within 40 s, and promotion takes
# a few seconds more. The Job's last attempt must start after that, and a real fault must still
# fail the Job within ten minutes.
FAILOVER_SECONDS = 45
GIVE_UP_SECONDS = 600


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: expected {wanted!r}, got {got!r}")


def dig(node, *keys):
    for key in keys:
        node = node.get(key, {}) if isinstance(node, dict) else {}
    return node


def deepest(error):
    """The error inside a "oneOf [object, null]" that says what is wrong, not that neither matched."""
    while error.context:
        inner = [e for e in error.context if not (e.validator == "type" and e.validator_value == "null")]
        if not inner:
            break
        error = jsonschema.exceptions.best_match(inner)
    return error


def check_schema(where, doc):
    name = schemas.get(doc.get("kind"))
    if name is None:
        failures.append(f"{where}: no schema for kind {doc.get('kind')!r}")
        return
    validator = jsonschema.Draft7Validator(json.loads((schema_dir / name).read_text()))
    for error in validator.iter_errors(doc):
        error = deepest(error)
        path = ".".join(str(p) for p in error.absolute_path)
        failures.append(f"{where} {path}: {error.message}")


def secret_of(container):
    env = {e["name"]: e for e in container.get("env", [])}
    return dig(env, "DATABASE_URL", "valueFrom", "secretKeyRef")


def check_pod(where, pod, kind):
    grace = pod.get("terminationGracePeriodSeconds") or 0
    expect(f"{where} terminationGracePeriodSeconds >= 30", grace >= 30, True)
    init = [c for c in pod.get("initContainers", []) if c.get("name") == "migrate"]
    main = [c for c in pod.get("containers", []) if c.get("name") == "migrate"]
    expect(f"{where} containers named migrate", len(init + main), 1)
    if not init + main:
        return
    c = (init + main)[0]
    if kind == "Deployment":
        # The proxy's pod: nothing of this tool's may reach the proxy's container.
        expect(f"{where} migrate is an init container", len(init), 1)
        expect(f"{where} pod securityContext", pod.get("securityContext"), None)
        for other in pod.get("containers", []):
            shared = secret_of(other).get("name") == secret_of(c).get("name")
            expect(f"{where} {other.get('name')} has credentials of its own", shared, False)
    else:
        expect(f"{where} automountServiceAccountToken", pod.get("automountServiceAccountToken"), False)
        expect(f"{where} restartPolicy", pod.get("restartPolicy"), "Never")

    def security(*keys):
        """The container's setting, else the pod's, as the kubelet applies them."""
        own = dig(c, "securityContext", *keys)
        return own if own != {} else dig(pod, "securityContext", *keys)

    expect(f"{where} runAsNonRoot", security("runAsNonRoot"), True)
    expect(f"{where} runAsUser", security("runAsUser"), 65532)
    expect(f"{where} runAsGroup", security("runAsGroup"), 65532)
    expect(f"{where} seccomp", security("seccompProfile", "type"), "RuntimeDefault")
    expect(f"{where} allowPrivilegeEscalation", dig(c, "securityContext", "allowPrivilegeEscalation"), False)
    expect(f"{where} readOnlyRootFilesystem", dig(c, "securityContext", "readOnlyRootFilesystem"), True)
    expect(f"{where} capabilities", dig(c, "securityContext", "capabilities", "drop"), ["ALL"])
    expect(f"{where} image", c.get("image"), pushed_image)
    expect(f"{where} terminationMessagePolicy", c.get("terminationMessagePolicy"), "FallbackToLogsOnError")
    env = {e["name"]: e for e in c.get("env", [])}
    expect(f"{where} DB_DRIVER", dig(env, "DB_DRIVER", "value"), "postgres")
    expect(f"{where} DDL credentials", secret_of(c), {"name": "pakstow-store-owner", "key": "DATABASE_URL"})
    for bound in ("requests", "limits"):
        expect(f"{where} resource {bound}", sorted(dig(c, "resources", bound)), ["cpu", "memory"])
    tmp = [m["name"] for m in c.get("volumeMounts", []) if m.get("mountPath") == "/tmp"]
    volumes = {v["name"]: v for v in pod.get("volumes", [])}
    if len(tmp) != 1 or "emptyDir" not in volumes.get(tmp[0], {}):
        failures.append(f"{where}: /tmp is no emptyDir")


def attempt_starts(backoff_limit):
    """When the Job's attempts start if each fails at once: the controller waits 10 s after the
    first failure and doubles the wait after each further one, up to 6 minutes."""
    starts, now = [0], 0
    for retry in range(backoff_limit):
        now += min(10 * 2**retry, 360)
        starts.append(now)
    return starts


def check_job(where, job):
    spec = job.get("spec", {})
    expect(f"{where} name", dig(job, "metadata", "name"), "pakstow-migrate-v" + version.replace(".", "-"))
    expect(f"{where} version label", dig(job, "metadata", "labels", "app.kubernetes.io/version"), version)
    expect(f"{where} parallelism", spec.get("parallelism"), 1)
    for key in ("backoffLimit", "activeDeadlineSeconds", "ttlSecondsAfterFinished"):
        if not isinstance(spec.get(key), int):
            failures.append(f"{where}: {key} is not set")
    if isinstance(spec.get("backoffLimit"), int):
        last = attempt_starts(spec["backoffLimit"])[-1]
        if not FAILOVER_SECONDS < last <= GIVE_UP_SECONDS:
            failures.append(f"{where}: the last attempt starts at {last} s, want after {FAILOVER_SECONDS} s "
                            f"and within {GIVE_UP_SECONDS} s")
        if last >= (spec.get("activeDeadlineSeconds") or 0):
            failures.append(f"{where}: activeDeadlineSeconds ends the Job before its last attempt")
    # The first rule that matches decides; status 2 must fail the Job, status 1 be retried.
    rules = dig(spec, "podFailurePolicy").get("rules", [])

    def decision(exit_code=None, condition=None):
        for rule in rules:
            codes = rule.get("onExitCodes")
            if codes and exit_code is not None and codes.get("containerName") in (None, "migrate"):
                if (exit_code in codes.get("values", [])) == (codes.get("operator") == "In"):
                    return rule["action"]
            for pattern in rule.get("onPodConditions", []):
                if pattern.get("type") == condition and pattern.get("status", "True") == "True":
                    return rule["action"]
        return "Count"

    expect(f"{where} exit status 2", decision(exit_code=2), "FailJob")
    expect(f"{where} exit status 1", decision(exit_code=1), "Count")
    expect(f"{where} exit status 143", decision(exit_code=143), "Count")
    expect(f"{where} disruption", decision(condition="DisruptionTarget"), "Ignore")


manifests = sorted(manifest_dir.glob("*.yaml"))
expect("manifests", [m.name for m in manifests], ["init-container.yaml", "job.yaml"])
for path in manifests:
    try:
        documents = [d for d in yaml.safe_load_all(path.read_text()) if d is not None]
    except yaml.YAMLError as error:
        failures.append(f"{path.name}: {error}")
        continue
    expect(f"{path.name} documents", len(documents), 1)
    for doc in documents:
        where = f"{path.name} {doc.get('kind')}"
        check_schema(where, doc)
        check_pod(where, dig(doc, "spec", "template", "spec"), doc.get("kind"))
        if doc.get("kind") == "Job":
            check_job(where, doc)

# Every example Secret verifies the server: without it libpq falls back to plain text silently.
for path in manifests + [readme]:
    urls = re.findall(r"DATABASE_URL='(postgres(?:ql)?://[^']*)'", path.read_text())
    if path == readme and not urls:
        failures.append(f"{path.name}: no example Secret found")
    for url in urls:
        if "sslmode=verify-full&sslrootcert=system" not in url:
            failures.append(f"{path.name}: the Secret's connection string does not verify the server: {url}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
