#!/usr/bin/python3
"""The Kubernetes manifests parse as YAML, run the image that scripts/image.sh builds, and run it
locked down: usage: manifests_test.py MANIFEST_DIR IMAGE (IMAGE is name:version)."""
import os
import pathlib
import sys

try:
    import yaml
except ImportError:
    if os.environ.get("CI") == "true":
        sys.exit("FAIL: python3-yaml is missing")
    print("skipped: install python3-yaml to check the manifests")
    sys.exit(77)

manifest_dir, image = pathlib.Path(sys.argv[1]), sys.argv[2]
version = image.split(":", 1)[1]
failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: expected {wanted!r}, got {got!r}")


def dig(node, *keys):
    for key in keys:
        node = node.get(key, {}) if isinstance(node, dict) else {}
    return node


def check_pod(where, pod):
    expect(f"{where} automountServiceAccountToken", pod.get("automountServiceAccountToken"), False)
    expect(f"{where} runAsNonRoot", dig(pod, "securityContext", "runAsNonRoot"), True)
    expect(f"{where} runAsUser", dig(pod, "securityContext", "runAsUser"), 65532)
    expect(f"{where} runAsGroup", dig(pod, "securityContext", "runAsGroup"), 65532)
    expect(f"{where} seccomp", dig(pod, "securityContext", "seccompProfile", "type"), "RuntimeDefault")
    grace = pod.get("terminationGracePeriodSeconds")
    if not isinstance(grace, int) or grace < 30:
        failures.append(f"{where} terminationGracePeriodSeconds: {grace!r}, want at least 30")
    migrate = [c for c in pod.get("initContainers", []) + pod.get("containers", []) if c.get("name") == "migrate"]
    expect(f"{where} containers named migrate", len(migrate), 1)
    if not migrate:
        return
    c = migrate[0]
    expect(f"{where} image", c.get("image"), image)
    expect(f"{where} allowPrivilegeEscalation", dig(c, "securityContext", "allowPrivilegeEscalation"), False)
    expect(f"{where} readOnlyRootFilesystem", dig(c, "securityContext", "readOnlyRootFilesystem"), True)
    expect(f"{where} capabilities", dig(c, "securityContext", "capabilities", "drop"), ["ALL"])
    env = {e["name"]: e for e in c.get("env", [])}
    expect(f"{where} DB_DRIVER", dig(env, "DB_DRIVER", "value"), "postgres")
    expect(f"{where} DATABASE_URL key", dig(env, "DATABASE_URL", "valueFrom", "secretKeyRef", "key"), "DATABASE_URL")
    for kind in ("requests", "limits"):
        expect(f"{where} resource {kind}", sorted(dig(c, "resources", kind)), ["cpu", "memory"])
    tmp = [m["name"] for m in c.get("volumeMounts", []) if m.get("mountPath") == "/tmp"]
    volumes = {v["name"]: v for v in pod.get("volumes", [])}
    if len(tmp) != 1 or "emptyDir" not in volumes.get(tmp[0], {}):
        failures.append(f"{where}: /tmp is no emptyDir")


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
        check_pod(where, dig(doc, "spec", "template", "spec"))
        if doc.get("kind") == "Job":
            expect(f"{where} name", dig(doc, "metadata", "name"), "pakstow-migrate-v" + version.replace(".", "-"))
            expect(f"{where} version label", dig(doc, "metadata", "labels", "app.kubernetes.io/version"), version)
            for key in ("backoffLimit", "activeDeadlineSeconds", "ttlSecondsAfterFinished"):
                if not isinstance(dig(doc, "spec").get(key), int):
                    failures.append(f"{where}: {key} is not set")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
