#!/usr/bin/env python3
"""Whole-binary runs on documents declaring single-byte code pages, with
Python's codecs as the second opinion: what the tool writes must be the
text as str.encode(code page) gives it, and what --get and --json print
must be the document's bytes as bytes.decode(code page) reads them.

Usage: code_pages_run.py TAGSPLICE"""
import json
import os
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
failures = []


def declaration(name):
    return ('<?xml version="1.0" encoding="%s"?>\n' % name).encode('ascii')


def run(path, *arguments):
    argv = [TOOL, '-i', path] + [a.encode('utf-8') if isinstance(a, str) else a
                                 for a in arguments]
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout


def check(label, condition, detail=''):
    if not condition:
        failures.append('%s: %s' % (label, detail))


def edit_case(label, name, codec, before, arguments, text, exit_code=0,
              after=None):
    """Writes `before` (str, put in `codec`), runs, and checks that the file
    is `after` (str, default: `before` with `text` for X) in `codec`."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, 'f.xml')
        original = declaration(name) + before.encode(codec)
        with open(path, 'wb') as f:
            f.write(original)
        code, _ = run(path, *arguments)
        with open(path, 'rb') as f:
            got = f.read()
        check(label, code == exit_code, 'exit %d, wanted %d' % (code, exit_code))
        if exit_code != 0:
            check(label, got == original, 'file changed: %r' % got)
            return
        expected = declaration(name) + (
            after if after is not None else before.replace('X', text)
        ).encode(codec)
        check(label, got == expected, '%r != %r' % (got, expected))


def read_case(label, name, codec, document, arguments):
    """Returns what --get ARGUMENTS prints of `document` (str in `codec`)."""
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, 'f.xml')
        with open(path, 'wb') as f:
            f.write(declaration(name) + document.encode(codec))
        code, out = run(path, *arguments)
        check(label, code == 0, 'exit %d' % code)
        return out


CREME = 'Crème brûlée'
PRIVET = 'Привет, мир'

edit_case('windows-1252', 'windows-1252', 'cp1252', '<a>X</a>',
          ['-x', 'a', '-t', CREME + ' €'], CREME + ' €')
edit_case('iso-8859-1', 'ISO-8859-1', 'latin-1', '<a v="X"/>',
          ['--strict', '-x', '/a/@v', '-t', 'Grüße'], 'Grüße')
edit_case('windows-1251', 'windows-1251', 'cp1251', '<a>X</a>',
          ['-x', 'a', '-t', PRIVET], PRIVET)
edit_case('koi8-r', 'KOI8-R', 'koi8_r', '<a>старое X</a>',
          ['--strict', '-x', '/a', '-t', 'старое ' + PRIVET], PRIVET)
edit_case('bytes_kept_elsewhere', 'windows-1252', 'cp1252',
          '<!-- é -->\n<a k="ü">X</a>\n<b>ß</b>\n', ['-x', 'a', '-t', 'é'], 'é')
edit_case('lacking_refused', 'windows-1252', 'cp1252', '<a>X</a>',
          ['-x', 'a', '-t', 'Ω'], '', exit_code=1)
edit_case('lacking_refused_under_strict_in_a_name', 'windows-1252', 'cp1252',
          '<a>X</a>', ['--strict', '-x', '/a', '-t', '<Ω/>'], '', exit_code=1)
edit_case('lacking_path_refused', 'windows-1252', 'cp1252', '<a>X</a>',
          ['--strict', '-x', '/Ω', '-t', 'x'], '', exit_code=1)
edit_case('lacking_as_reference_under_strict', 'windows-1252', 'cp1252',
          '<a k="1">X</a>', ['--strict', '-x', '/a', '-t', 'é Ω'],
          '', after='<a k="1">é &#937;</a>')
edit_case('lacking_as_reference_in_an_attribute', 'windows-1252', 'cp1252',
          '<a k="1">X</a>', ['--strict', '-x', '/a/@k', '-t', '€ 中'],
          '', after='<a k="€ &#20013;">X</a>')
edit_case('lacking_as_reference_with_escape', 'windows-1252', 'cp1252',
          '<a>X</a>', ['--strict', '-e', '-x', '/a', '-t', '<Ω>'],
          '', after='<a>&lt;&#937;&gt;</a>')
edit_case('path_with_e_acute', 'windows-1252', 'cp1252',
          '<r><a k="café">X</a><a k="cafe">X</a></r>',
          ['--strict', '-x', "/r/a[@k='café']", '-t', 'thé'],
          '', after='<r><a k="café">thé</a><a k="cafe">X</a></r>')
edit_case('plain_path_with_e_acute', 'ISO-8859-1', 'latin-1',
          '<r><café>X</café></r>', ['-x', 'r/café', '-t', 'noir'], 'noir')
# Where arguments are bytes, bytes that are no UTF-8 are the code page's.
edit_case('bytes_as_given', 'windows-1252', 'cp1252', '<a>X</a>',
          ['-x', 'a', '-t', 'é'.encode('cp1252')], 'é')

value = PRIVET + ' ' + 'ёж'
out = read_case('get_windows-1251', 'windows-1251', 'cp1251',
                '<a>' + value + '</a>', ['--get', '-x', 'a'])
check('get_windows-1251', out == value.encode('utf-8'), repr(out))
out = read_case('get_strict_windows-1251', 'windows-1251', 'cp1251',
                '<a><b k="' + value + '">1</b></a>',
                ['--strict', '--get', '-x', '/a/b/@k'])
check('get_strict_windows-1251', out == value.encode('utf-8'), repr(out))
out = read_case('get_json_euro', 'windows-1252', 'cp1252',
                '<a k="€">5 € &#8364;</a>',
                ['--strict', '--get', '--json', '-x', '/a'])
try:
    entry = json.loads(out)[0]
    check('get_json_euro', entry['value'] == '5 € &#8364;', repr(entry))
    check('get_json_euro', entry['attributes'] == {'k': '€'}, repr(entry))
except (ValueError, IndexError, KeyError) as error:
    check('get_json_euro', False, '%s: %r' % (error, out))
out = read_case('get_escape_reference', 'KOI8-R', 'koi8_r',
                '<a>ж &#1078; &amp;</a>', ['--get', '-e', '-x', 'a'])
check('get_escape_reference', out == 'ж ж &'.encode('utf-8'), repr(out))
out = read_case('json_run', 'windows-1252', 'cp1252', '<a>€</a>',
                ['--json', '--strict', '-n', '-x', '/a', '-t', 'é'])
try:
    edit = json.loads(out)['edits'][0]
    check('json_run', (edit['old'], edit['new']) == ('€', 'é'), repr(edit))
except (ValueError, IndexError, KeyError) as error:
    check('json_run', False, '%s: %r' % (error, out))

# --diff stays of the file's bytes.
with tempfile.TemporaryDirectory() as scratch:
    path = os.path.join(scratch, 'f.xml')
    with open(path, 'wb') as f:
        f.write(declaration('windows-1252') + '<a>é</a>\n'.encode('cp1252'))
    code, out = run(path, '-n', '--diff', '-x', 'a', '-t', '€')
    check('diff_of_bytes', code == 0 and
          ('-<a>é</a>\n+<a>€</a>\n'.encode('cp1252') in out), repr(out))

# An undeclared 8-bit document keeps its bytes as they are.
with tempfile.TemporaryDirectory() as scratch:
    path = os.path.join(scratch, 'f.xml')
    with open(path, 'wb') as f:
        f.write(b'<a>caf\xe9</a>')
    code, out = run(path, '--get', '-x', 'a')
    check('undeclared_get', (code, out) == (0, b'caf\xe9'), repr(out))

for failure in failures:
    print('FAIL', failure)
sys.exit(1 if failures else 0)
