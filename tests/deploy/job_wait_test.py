#!/usr/bin/python3
"""The wait for the Job that the README and job.yaml give is the same in both, and ends within
seconds of the Job's Complete condition with status 0 and of its Failed condition with status 1,
run by sh against a stand-in kubectl that answers as kubectl does (no cluster is needed):
usage: job_wait_test.py JOB_YAML README."""
import os
import pathlib
import re
import subprocess
import sys
import tempfile

job_yaml, readme = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
failures = []
JOB = "job/pakstow-migrate-v1-0-0"
JSONPATH = 'jsonpath={.status.conditions[?(@.status=="True")].type}'
# Far above the wait's 2 s between looks, far below the hour the old wait held a failed Job.
WATCHDOG_SECONDS = 60


def wait_in_readme():
    """The lines after `kubectl apply -f deploy/kubernetes/job.yaml` in its sh block."""
    for block in re.findall(r"```sh\n(.*?)```", readme.read_text(), re.S):
        lines = block.splitlines()
        for i, line in enumerate(lines):
            if line == "kubectl apply -f deploy/kubernetes/job.yaml":
                return lines[i + 1:]
    failures.append("README: no sh block with `kubectl apply -f deploy/kubernetes/job.yaml`")
    return []


def wait_in_job_yaml():
    """The commented lines after `kubectl apply -f job.yaml` in the header, up to the prose."""
    lines, out, started = job_yaml.read_text().splitlines(), [], False
    for line in lines:
        if not line.startswith("#"):
            break
        if started:
            if not line.startswith("#   "):
                break
            out.append(line[4:])
        started = started or line == "#   kubectl apply -f job.yaml"
    if not out:
        failures.append("job.yaml: no commands after `kubectl apply -f job.yaml` in its header")
    return out


# Answers `kubectl get JOB -o JSONPATH` with the conditions that are true, one more look at a time:
# nothing while the Job runs, then the answers listed in STANDIN_ANSWERS (a file, one line a look,
# the last repeated). Any other command fails as kubectl does on a wrong one.
STANDIN = f"""#!/bin/sh
if [ "$#" -ne 4 ] || [ "$1" != get ] || [ "$2" != '{JOB}' ] || [ "$3" != -o ] || [ "$4" != '{JSONPATH}' ]; then
  echo "error: unexpected arguments: $*" >&2
  exit 1
fi
looks=$(($(cat "$STANDIN_LOOKS" 2>/dev/null || echo 0) + 1))
echo "$looks" >"$STANDIN_LOOKS"
answer=$(sed -n "${{looks}}p" "$STANDIN_ANSWERS")
[ -n "$answer" ] || answer=$(tail -n 1 "$STANDIN_ANSWERS")
case $answer in
  notfound) echo 'Error from server (NotFound): jobs.batch "pakstow-migrate-v1-0-0" not found' >&2; exit 1 ;;
  running) ;;
  *) printf '%s' "$answer" ;;
esac
"""

# name, the stand-in's answer at each look, the status the wait ends with, the looks it takes
CASES = [
    ("complete at once", ["Complete"], 0, 1),
    ("complete after a look at a running and a suspended Job", ["running", "Suspended", "Complete"], 0, 3),
    ("complete with a success policy's condition first", ["SuccessCriteriaMet Complete"], 0, 1),
    ("failed after a look at a running Job", ["running", "Failed"], 1, 2),
    ("failed by the pod failure policy", ["FailureTarget Failed"], 1, 1),
    ("the Job is not there", ["notfound"], 1, 1),
]


def run_case(script, name, answers, status, looks):
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        kubectl = tmp / "kubectl"
        kubectl.write_text(STANDIN)
        kubectl.chmod(0o755)
        (tmp / "answers").write_text("\n".join(answers) + "\n")
        env = {"PATH": f"{tmp}:/usr/bin:/bin", "STANDIN_ANSWERS": str(tmp / "answers"),
               "STANDIN_LOOKS": str(tmp / "looks")}
        try:
            done = subprocess.run(["/bin/sh", "-c", script], env=env, capture_output=True, text=True,
                                  timeout=WATCHDOG_SECONDS)
        except subprocess.TimeoutExpired:
            failures.append(f"{name}: still waiting after {WATCHDOG_SECONDS} s")
            return
        if done.returncode != status:
            failures.append(f"{name}: status {done.returncode}, expected {status}; stderr {done.stderr!r}")
        taken = int((tmp / "looks").read_text())
        if taken != looks:
            failures.append(f"{name}: {taken} looks at the Job, expected {looks}")
        said = done.stderr if status else ""
        wanted = f"{JOB} did not complete: kubectl describe {JOB}\n" if status else ""
        if name == "the Job is not there":
            wanted = 'Error from server (NotFound): jobs.batch "pakstow-migrate-v1-0-0" not found\n' + wanted
        if said != wanted:
            failures.append(f"{name}: stderr {said!r}, expected {wanted!r}")


readme_wait, yaml_wait = wait_in_readme(), wait_in_job_yaml()
if readme_wait != yaml_wait:
    failures.append(f"the README and job.yaml wait differently:\n{readme_wait}\n{yaml_wait}")
for case in CASES:
    run_case("\n".join(readme_wait) + "\n", *case)

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
