#!/usr/bin/python3
"""Writes the software bill of materials of the image that scripts/image.sh stages, as an SPDX 2.3
JSON document on standard output:

    image-sbom.py ROOT NAME VERSION REVISION SOURCE_DATE_EPOCH SOURCE_URL SKIP DEBIAN_PACKAGE...

It lists the tool (NAME, VERSION) and each Debian package whose files the image copies, with
every regular file under ROOT except SKIP (the document itself) and its SHA-1 and SHA-256. A
package's licence is read from its copyright file when that file is machine-readable (the
Debian copyright format), else it is NOASSERTION. The document depends only on its inputs:
`created` is SOURCE_DATE_EPOCH and the namespace is derived from the content."""
import datetime
import hashlib
import json
import pathlib
import re
import subprocess
import sys
import uuid

# Files of the tool's own, or written by scripts/image.sh rather than copied from a package.
TOOL_FILES = r"^(usr/bin/{0}|usr/lib/{0}/.*|usr/share/doc/{0}/.*|etc/(passwd|group|nsswitch\.conf))$"
# update-ca-certificates builds the bundle from the certificates the package installs.
GENERATED = {"etc/ssl/certs/ca-certificates.crt": "ca-certificates"}

# Licence names of Debian copyright files that differ from, or match, SPDX identifiers.
SPDX_NAMES = {
    "apache-2": "Apache-2.0", "apache-2.0": "Apache-2.0", "artistic": "Artistic-1.0-Perl",
    "beerware": "Beerware", "bsd-2-clause": "BSD-2-Clause", "bsd-3-clause": "BSD-3-Clause",
    "bsd-4-clause": "BSD-4-Clause", "cc0-1.0": "CC0-1.0", "expat": "MIT", "mit": "MIT",
    "gfdl-1.2+": "GFDL-1.2-or-later", "gfdl-1.3+": "GFDL-1.3-or-later",
    "gpl": "GPL-1.0-or-later", "gpl-1+": "GPL-1.0-or-later", "gpl-2": "GPL-2.0-only",
    "gpl-2+": "GPL-2.0-or-later", "gpl-3": "GPL-3.0-only", "gpl-3+": "GPL-3.0-or-later",
    "isc": "ISC", "lgpl": "LGPL-2.0-or-later", "lgpl-2": "LGPL-2.0-only",
    "lgpl-2+": "LGPL-2.0-or-later", "lgpl-2.1": "LGPL-2.1-only", "lgpl-2.1+": "LGPL-2.1-or-later",
    "lgpl-3": "LGPL-3.0-only", "lgpl-3+": "LGPL-3.0-or-later", "mpl-1.1": "MPL-1.1",
    "mpl-2.0": "MPL-2.0", "postgresql": "PostgreSQL", "tcl": "TCL", "x11": "X11", "zlib": "Zlib",
}


def paragraphs(text):
    """The paragraphs of a Debian control-style file, each a dict of field to value."""
    result = []
    for block in re.split(r"\n\s*\n", text):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + line
            elif ":" in line and not line.startswith("#"):
                name, value = line.split(":", 1)
                name = name.strip().lower()
                fields[name] = value.strip()
        if fields:
            result.append(fields)
    return result


class Licences:
    """Turns the licences of machine-readable copyright files into SPDX expressions; a name
    with no SPDX identifier becomes a LicenseRef whose text points at the copyright files."""

    def __init__(self):
        self.refs = {}  # LicenseRef id -> (Debian name, packages naming it)

    def term(self, name, package):
        spdx = SPDX_NAMES.get(name.lower())
        if spdx:
            return spdx
        ref = "LicenseRef-" + re.sub(r"[^A-Za-z0-9.]+", "-", name).strip("-")
        self.refs.setdefault(ref, (name, set()))[1].add(package)
        return ref

    def expression(self, value, package):
        parts = re.split(r"\s+(or|and)\s+", value.strip().rstrip(","), flags=re.I)
        words = [self.term(part, package) if i % 2 == 0 else part.upper() for i, part in enumerate(parts)]
        return " ".join(words)

    def declared(self, copyright_text, package):
        """The conjunction of the licences of the Files paragraphs, or NOASSERTION."""
        if not re.match(r"Format:\s*\S*copyright-format/1\.0", copyright_text):
            return "NOASSERTION"
        found = set()
        for fields in paragraphs(copyright_text):
            if "files" in fields and fields.get("license", "").strip():
                expression = self.expression(fields["license"].splitlines()[0], package)
                found.add(f"({expression})" if " " in expression else expression)
        return " AND ".join(sorted(found)) or "NOASSERTION"

    def extracted(self):
        return [
            {
                "licenseId": ref,
                "name": name,
                "extractedText": f'The licence called "{name}" in the copyright files '
                + "(/usr/share/doc/PACKAGE/copyright) of " + ", ".join(sorted(packages)) + ".",
            }
            for ref, (name, packages) in sorted(self.refs.items())
        ]


def dpkg_owners():
    """Each path a package installed, as dpkg lists it, with its package."""
    owners = {}
    for path in pathlib.Path("/var/lib/dpkg/info").glob("*.list"):
        package = path.name[: -len(".list")].split(":")[0]
        for line in path.read_text(errors="replace").splitlines():
            owners.setdefault(line, package)
    return owners


def owner_of(path, name, owners):
    if re.match(TOOL_FILES.format(re.escape(name)), path):
        return name
    if path in GENERATED:
        return GENERATED[path]
    doc = re.match(r"usr/share/doc/([^/]+)/copyright$", path)
    if doc:
        return doc.group(1)
    # On the merged /usr of Debian 12 dpkg knows some files by their /lib name only.
    for candidate in ("/" + path, "/" + path.removeprefix("usr/")):
        if candidate in owners:
            return owners[candidate]
    return None


def spdx_id(kind, name):
    return f"SPDXRef-{kind}-" + re.sub(r"[^A-Za-z0-9.-]", "-", name)


def purl(package, version, architecture, distro):
    quote = lambda text: re.sub(r"[^A-Za-z0-9._~-]", lambda m: "%%%02X" % ord(m.group()), text)
    return f"pkg:deb/debian/{quote(package)}@{quote(version)}?arch={architecture}&distro={distro}"


def file_entries(root, skip, name, debian):
    """Every regular file under root but skip, with its checksums, grouped by the package that
    holds it."""
    owners = dpkg_owners()
    files, members = [], {package: [] for package in [name, *debian]}
    for path in sorted(p for p in root.rglob("*") if p.is_file() and not p.is_symlink()):
        relative = path.relative_to(root).as_posix()
        if relative == skip:
            continue
        owner = owner_of(relative, name, owners)
        if owner not in members:
            sys.exit(f"image-sbom: {relative} belongs to no package of the image ({owner or 'none'})")
        data = path.read_bytes()
        entry = {
            "SPDXID": f"SPDXRef-File-{len(files) + 1}",
            "fileName": "./" + relative,
            "checksums": [
                {"algorithm": "SHA1", "checksumValue": hashlib.sha1(data).hexdigest()},
                {"algorithm": "SHA256", "checksumValue": hashlib.sha256(data).hexdigest()},
            ],
        }
        files.append(entry)
        members[owner].append(entry)
    return files, members


def package_entry(root, package, version, download, own_files, licences):
    copyright_file = root / "usr/share/doc" / package / "copyright"
    declared = "NOASSERTION"
    if copyright_file.is_file():
        declared = licences.declared(copyright_file.read_text(errors="replace"), package)
    sha1s = "".join(sorted(f["checksums"][0]["checksumValue"] for f in own_files))
    return {
        "SPDXID": spdx_id("Package", package),
        "name": package,
        "versionInfo": version,
        "downloadLocation": download,
        "filesAnalyzed": True,
        "packageVerificationCode": {"packageVerificationCodeValue": hashlib.sha1(sha1s.encode()).hexdigest()},
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": declared,
        "copyrightText": "NOASSERTION",
        "hasFiles": [f["SPDXID"] for f in own_files],
    }


def debian_distro():
    lines = pathlib.Path("/etc/os-release").read_text().splitlines()
    fields = dict(line.split("=", 1) for line in lines if "=" in line)
    return "debian-" + fields.get("VERSION_ID", "").strip('"')


def main():
    root, name, version, revision, epoch, source_url, skip, *debian = sys.argv[1:]
    root = pathlib.Path(root)
    files, members = file_entries(root, skip, name, debian)
    licences = Licences()

    download = f"git+{source_url}@{revision}" if source_url else "NOASSERTION"
    tool = package_entry(root, name, version, download, members[name], licences)
    tool["primaryPackagePurpose"] = "APPLICATION"
    tool["sourceInfo"] = f"built from revision {revision}"
    packages = [tool]
    distro = debian_distro()
    for package in debian:
        if not members[package]:
            sys.exit(f"image-sbom: the image holds no file of {package}")
        query = ["dpkg-query", "-W", "-f=${Version} ${Architecture}", package]
        answer = subprocess.run(query, check=True, capture_output=True, text=True).stdout
        package_version, architecture = answer.split()
        entry = package_entry(root, package, package_version, "NOASSERTION", members[package], licences)
        entry["supplier"] = "Organization: Debian"
        entry["externalRefs"] = [{
            "referenceCategory": "PACKAGE-MANAGER",
            "referenceType": "purl",
            "referenceLocator": purl(package, package_version, architecture, distro),
        }]
        packages.append(entry)
    if len({p["SPDXID"] for p in packages}) != len(packages):
        sys.exit("image-sbom: two packages map to one SPDX identifier")

    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": tool["SPDXID"]}]
    relationships += [{"spdxElementId": tool["SPDXID"], "relationshipType": "DEPENDS_ON",
                       "relatedSpdxElement": p["SPDXID"]} for p in packages[1:]]
    created = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"{name}-{version}-image",
        "documentNamespace": "",
        "creationInfo": {
            "created": created.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "creators": [f"Tool: {name}-image.sh-{version}"],
        },
        "packages": packages,
        "files": files,
        "hasExtractedLicensingInfos": licences.extracted(),
        "relationships": relationships,
    }
    # The same content always gets the same namespace, and other content another one.
    digest = hashlib.sha256(json.dumps(document, sort_keys=True).encode()).hexdigest()
    document["documentNamespace"] = (
        f"https://spdx.org/spdxdocs/{name}-{version}-{uuid.uuid5(uuid.NAMESPACE_URL, digest)}")
    json.dump(document, sys.stdout, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
