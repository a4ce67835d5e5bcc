#!/usr/bin/env python3
"""Writes mmlify.html: the whole page in one file that works opened straight from disk.

The modules are bundled into one inline script, the worker is made from a blob, and the
WebAssembly and the bundled examples travel inside it as base64; the content security policy
allows exactly those inline pieces (by their hashes) and no request at all.
Usage: onefile.py PAGE_FOLDER (the built page; mmlify.html is written there).
"""
import base64
import hashlib
import json
import pathlib
import re
import sys

IMPORT_NAMES = re.compile(r"^import \{([^}]*)\} from '\./(\w+)\.js';$")
IMPORT_ALL = re.compile(r"^import \* as (\w+) from '\./(\w+)\.js';$")
IMPORT_BARE = re.compile(r"^import '\./(\w+)\.js';$")
EXPORT = re.compile(r"^export ((?:async )?function\*?|class|const|let) ([\w$]+)")


def bundle(folder, entry, classic):
    """The module `entry` and all it imports as one script that runs `entry`."""
    defined, order = {}, []

    def visit(name):
        if name in defined:
            return
        defined[name] = None
        lines, exports = [], []
        for line in (folder / f"{name}.js").read_text().splitlines():
            if match := IMPORT_NAMES.match(line):
                names = [part.strip().replace(' as ', ': ') for part in match[1].split(',') if part.strip()]
                visit(match[2])
                line = f"const {{ {', '.join(names)} }} = __module('{match[2]}');"
            elif match := IMPORT_ALL.match(line):
                visit(match[2])
                line = f"const {match[1]} = __module('{match[2]}');"
            elif match := IMPORT_BARE.match(line):
                visit(match[1])
                line = f"__module('{match[1]}');"
            elif match := EXPORT.match(line):
                exports.append(match[2])
                line = line[len('export '):]
            if line.startswith('import ') or line.startswith('export '):
                sys.exit(f"onefile.py: {name}.js: can't bundle: {line}")
            if classic:
                line = line.replace('import.meta.url', 'self.location.href')
            lines.append(line)
        body = '\n'.join(lines)
        defined[name] = f"__modules['{name}'] = () => {{\n{body}\nreturn {{ {', '.join(exports)} }};\n}};"
        order.append(name)

    visit(entry)
    head = ("const __modules = {}, __made = {};\n"
            "function __module(name) { return (__made[name] ??= __modules[name]()); }\n")
    return head + '\n'.join(defined[name] for name in order) + f"\n__module('{entry}');\n"


def sha256(text):
    return 'sha256-' + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode()


def main():
    page = pathlib.Path(sys.argv[1])
    scripts = page / 'js'
    wasm = base64.b64encode((page / 'mmlify.wasm').read_bytes()).decode()
    worker = (f"self.mmlifyWasm = Uint8Array.from(atob('{wasm}'), (c) => c.charCodeAt(0));\n"
              + bundle(scripts, 'worker', classic=True))
    examples = {path.name: base64.b64encode(path.read_bytes()).decode()
                for path in sorted((page / 'examples').glob('*.mid'))}
    script = (f"globalThis.mmlifyWorker = URL.createObjectURL(new Blob([{json.dumps(worker)}], "
              "{ type: 'text/javascript' }));\n"
              f"globalThis.mmlifyExamples = {json.dumps(examples)};\n"
              + bundle(scripts, 'main', classic=False)).replace('</', '<\\/')
    style = (page / 'style.css').read_text()
    policy = (f"default-src 'none'; script-src '{sha256(script)}' 'wasm-unsafe-eval'; worker-src blob:; "
              f"style-src '{sha256(style)}'; img-src data: blob:; connect-src 'none'; object-src 'none'; "
              "base-uri 'none'; form-action 'none'")
    html = (page / 'index.html').read_text()
    replacements = [
        (re.compile(r'content="default-src[^"]*"'), f'content="{policy}"'),
        (re.compile(r'<link rel="stylesheet" href="style.css">'), f'<style>{style}</style>'),
        (re.compile(r'<script type="module" src="js/main.js"></script>'), f'<script type="module">{script}</script>'),
    ]
    for pattern, text in replacements:
        html, count = pattern.subn(lambda _: text, html)
        if count != 1:
            sys.exit(f"onefile.py: index.html has no {pattern.pattern}")
    (page / 'mmlify.html').write_text(html)


if __name__ == '__main__':
    main()
