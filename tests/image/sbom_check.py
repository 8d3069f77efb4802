#!/usr/bin/python3
"""Checks the SPDX document of the image against the image's files:
usage: sbom_check.py IMAGE_ROOT SBOM_BESIDE VERSION CREATED_EPOCH

IMAGE_ROOT is the image's file system, unpacked; SBOM_BESIDE the copy scripts/image.sh wrote
beside its build. Prints one FAIL line per fault and exits 1 if there is any."""
import datetime
import hashlib
import json
import pathlib
import re
import subprocess
import sys

root, beside, version = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
created = int(sys.argv[4])
name = "pakstow-migrate"
inside = f"usr/share/doc/{name}/{name}.spdx.json"
failures = []


def expect(what, got, wanted):
    if got != wanted:
        failures.append(f"{what}: expected {wanted!r}, got {got!r}")


text = (root / inside).read_text()
expect("the copy beside the build equals the image's", beside.read_text() == text, True)
doc = json.loads(text)
expect("spdxVersion", doc.get("spdxVersion"), "SPDX-2.3")
expect("dataLicense", doc.get("dataLicense"), "CC0-1.0")
expect("SPDXID", doc.get("SPDXID"), "SPDXRef-DOCUMENT")
when = datetime.datetime.fromtimestamp(created, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
expect("created (the image's date)", doc.get("creationInfo", {}).get("created"), when)
namespace = doc.get("documentNamespace", "")
if not re.fullmatch(rf"https://spdx\.org/spdxdocs/{name}-{re.escape(version)}-[0-9a-f-]{{36}}", namespace):
    failures.append(f"documentNamespace: {namespace!r}")

# Every regular file of the image but the document itself is listed once, with its checksums.
files = {f["fileName"]: f for f in doc.get("files", [])}
expect("file entries with one name each", len(files), len(doc.get("files", [])))
on_disk = sorted("./" + p.relative_to(root).as_posix() for p in root.rglob("*")
                 if p.is_file() and not p.is_symlink() and p.relative_to(root).as_posix() != inside)
expect("files missing from the document", sorted(set(on_disk) - set(files)), [])
expect("files the image does not hold", sorted(set(files) - set(on_disk)), [])
for file_name in sorted(set(on_disk) & set(files)):
    data = (root / file_name).read_bytes()
    sums = {c["algorithm"]: c["checksumValue"] for c in files[file_name].get("checksums", [])}
    wanted = {"SHA1": hashlib.sha1(data).hexdigest(), "SHA256": hashlib.sha256(data).hexdigest()}
    expect(f"checksums of {file_name}", sums, wanted)

# The tool and each Debian package of the image's package list, each holding its own files.
packages = {p["name"]: p for p in doc.get("packages", [])}
package_list = (root / f"usr/share/doc/{name}/image-packages").read_text()
listed = dict(line.split() for line in package_list.splitlines())
expect("packages", sorted(packages), sorted([name, *listed]))
expect(f"{name} version", packages.get(name, {}).get("versionInfo"), version)
expect(f"{name} licence", packages.get(name, {}).get("licenseDeclared"), "Apache-2.0")
ids = {f["SPDXID"]: f["fileName"] for f in doc.get("files", [])}
held = [file_id for p in packages.values() for file_id in p.get("hasFiles", [])]
expect("files held by no package or by two", sorted(held), sorted(ids))
for package, entry in packages.items():
    own = [ids[i] for i in entry.get("hasFiles", []) if i in ids]
    sha1s = "".join(sorted(hashlib.sha1((root / f).read_bytes()).hexdigest() for f in own))
    code = entry.get("packageVerificationCode", {}).get("packageVerificationCodeValue")
    expect(f"{package} verification code", code, hashlib.sha1(sha1s.encode()).hexdigest())
    if package == name:
        continue
    expect(f"{package} version", entry.get("versionInfo"), listed.get(package))
    query = ["dpkg-query", "-W", "-f=${Version}", package]
    installed = subprocess.run(query, capture_output=True, text=True).stdout
    expect(f"{package} version as installed here", entry.get("versionInfo"), installed)
    purls = [r["referenceLocator"] for r in entry.get("externalRefs", []) if r.get("referenceType") == "purl"]
    if len(purls) != 1 or not purls[0].startswith("pkg:deb/debian/"):
        failures.append(f"{package} purl: {purls}")
    if f"./usr/share/doc/{package}/copyright" not in own:
        failures.append(f"{package} does not hold its copyright file")

# Licences: read from machine-readable copyright files, NOASSERTION from the others, and every
# LicenseRef explained.
licences = {
    "zlib1g": "Zlib",  # a machine-readable file with one licence
    "libc6": "NOASSERTION",  # a file in free form
}
for package, wanted in licences.items():
    if package in packages:
        expect(f"{package} licence", packages[package].get("licenseDeclared"), wanted)
    else:
        failures.append(f"{package} is not in the image")
explained = {e["licenseId"] for e in doc.get("hasExtractedLicensingInfos", []) if e.get("extractedText")}
for package, entry in packages.items():
    for ref in re.findall(r"LicenseRef-[A-Za-z0-9.-]+", entry.get("licenseDeclared", "")):
        if ref not in explained:
            failures.append(f"{package}: {ref} has no extracted licence text")

# The document describes the tool, and every relationship names elements it holds.
elements = {"SPDXRef-DOCUMENT"} | set(ids) | {p["SPDXID"] for p in packages.values()}
expect("SPDX identifiers are unique", len(elements), 1 + len(ids) + len(packages))
relationships = doc.get("relationships", [])
describes = [r["relatedSpdxElement"] for r in relationships if r.get("relationshipType") == "DESCRIBES"]
expect("DESCRIBES", describes, [packages.get(name, {}).get("SPDXID")])
for r in relationships:
    if not {r.get("spdxElementId"), r.get("relatedSpdxElement")} <= elements:
        failures.append(f"relationship to an unknown element: {r}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
