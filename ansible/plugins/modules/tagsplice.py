#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 the tagsplice authors
# MIT License (see https://opensource.org/licenses/MIT)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: tagsplice
short_description: Change settings of an XML file, keeping every other byte
version_added: "1.0.0"
description:
  - Sets, creates or deletes elements and attributes of an XML file (or an
    XML string) on the managed host with the C(tagsplice) executable,
    addressed by strict paths (an XPath subset); adds elements, counts and
    reports matches.
  - Takes the options of C(community.general.xml) with the same meanings, so
    a task written for it runs with only the module name changed, but for
    two safer defaults. Several matches are refused unless I(all=true) (that
    module edits every match), and a path that selects nothing fails unless
    I(create=true) (that module creates it).
  - Every byte the edit does not touch stays as it was, the save is atomic,
    and C(changed) comes from the tool's exit status.
options:
  path:
    description:
      - The XML file to edit or read.
      - Exactly one of I(path) and I(xmlstring) is required.
    type: path
    aliases: [dest, file]
  xmlstring:
    description:
      - An XML document to edit or read in place of a file; the result is
        returned in C(xmlstring).
    type: str
  xpath:
    description:
      - The strict path of the elements (their content) or of an attribute
        (ending in C(/@name)).
      - C(.) and C(/) stand for the document element.
      - Required but with I(edits), or with I(pretty_print) alone (which
        edits nothing).
    type: str
  namespaces:
    description:
      - Prefixes of I(xpath) and the namespace URIs they stand for; a
        prefixed name then matches by namespace, whatever prefix the
        document uses.
    type: dict
    default: {}
  attribute:
    description: The attribute of the selected elements to set or delete.
    type: raw
  value:
    description:
      - The new content or attribute value, for I(state=present).
      - On an element that has child elements it is refused (it would
        delete them), naming those children; use I(set_children) to
        replace them, or a path to a leaf element to set its text. With
        I(escape=false) the value is markup and replaces the content.
      - A YAML boolean is refused; quote it.
    type: raw
  state:
    description: Whether the element or attribute is there (with I(value)) or not.
    type: str
    choices: [present, absent]
    default: present
    aliases: [ensure]
  add_children:
    description:
      - Elements to append as the last children of each selected element
        (with I(insertbefore) or I(insertafter), as its siblings).
      - Each is an element name, a mapping of one name to its text or to its
        attributes (with C(_) a list of children and C(+value) its text),
        or with I(input_type=xml) a string of XML.
      - Nothing is added when those elements stand there already.
    type: list
    elements: raw
  set_children:
    description:
      - Elements (in the form of I(add_children)) that replace the children
        of each selected element; an empty list removes them.
    type: list
    elements: raw
  insertbefore:
    description: I(add_children) go just before the selected element.
    type: bool
    default: false
  insertafter:
    description: I(add_children) go just after the selected element.
    type: bool
    default: false
  input_type:
    description: How I(add_children) and I(set_children) are written.
    type: str
    choices: [xml, yaml]
    default: yaml
  count:
    description:
      - Return in C(count) how many elements I(xpath) selects.
      - Of an attribute path, fails when no element has the attribute (as
        I(print_match) and I(content) do).
    type: bool
    default: false
  print_match:
    description: Return in C(matches) the path of each selected element.
    type: bool
    default: false
  content:
    description:
      - Return in C(matches) each selected element's text (C(text)) or
        attributes (C(attribute)).
    type: str
    choices: [attribute, text]
  strip_cdata_tags:
    description:
      - Accepted for compatibility; the texts C(content) returns are always
        read as XML reads them, CDATA sections unwrapped.
    type: bool
    default: false
  pretty_print:
    description:
      - Accepted for compatibility; the file always keeps its own layout
        (new elements are laid out like their neighbours), and a warning
        says so when this is true.
      - Given alone (no I(xpath), no I(edits)) it reads the file and changes
        nothing.
    type: bool
    default: false
  backup:
    description:
      - Keep a copy of the file, named C(NAME.PID.DATE@TIME~), when the task
        changes it.
      - The copy is always a new file (never written through a symlink or
        over a file at that name; another name is taken then), readable by
        its owner only until the file's owner, group and mode are given to
        it, and synced. The file itself is read without following a symlink
        at its name; a symlink there fails the task before any edit.
    type: bool
    default: false
  create:
    description: Make the element or attribute when the path selects nothing.
    type: bool
    default: false
  create_if_missing:
    description:
      - C(true) is I(create=true); C(false) makes a path that selects nothing
        a success with nothing done.
    type: bool
  escape:
    description:
      - Write values as text, with C(&), C(<), C(>) (and in attributes the
        quote, tab and line ends) as references. Turn off to insert markup.
    type: bool
    default: true
  all:
    description:
      - Edit, delete or add to every element the path selects; without it a
        path that selects several fails.
    type: bool
    default: false
  edits:
    description: Several edits, made in order in one atomic write.
    type: list
    elements: dict
    suboptions:
      xpath:
        description: The strict path of this edit.
        type: str
        required: true
      value:
        description: The new content or attribute value (a YAML boolean is refused).
        type: raw
      state:
        description: Whether the node is there or not.
        type: str
        choices: [present, absent]
        default: present
      create:
        description: Make this edit's node when its path selects nothing.
        type: bool
        default: false
  get:
    description: Return the current value in C(value) (C(values) with I(all)) and change nothing.
    type: bool
    default: false
  wait:
    description: Seconds to wait for a lock another program holds on the file.
    type: float
    default: 10
  timeout:
    description:
      - Seconds each run of the tool may take, the lock wait included; a run
        that takes longer is killed with its process group and the task
        fails. By default I(wait) plus 60.
      - The tool is killed too when the module is stopped by SIGTERM,
        SIGHUP or SIGINT.
    type: float
  executable:
    description: The tagsplice executable; by default the one found on C(PATH).
    type: path
  transform:
    description:
      - A configuration transform (an XML Document Transform file such as
        C(Web.Release.config), its elements carrying C(xdt:Transform) and
        C(xdt:Locator)) on the managed host, applied to I(path) or
        I(xmlstring) with the tool's C(--transform) in one atomic write.
      - C(changed) says whether the transform changed a byte; a second run
        of C(SetAttributes), C(Remove) or C(InsertIfMissing) changes
        nothing, while C(Insert) inserts again.
      - The tool's warnings (a path that selects nothing, with the
        transform's line:column) are the task's warnings; any error fails
        the task and leaves the file as it was.
      - Goes with I(backup), I(wait), I(timeout) and I(executable) only.
      - A transform file or folder that every user may write is warned
        about, as whoever writes it decides the edit.
    type: path
notes:
  - Check mode is supported (the tool's C(-n)); diff mode returns the tool's
    unified diff of the file in C(diff.prepared), with I(transform) too.
requirements:
  - tagsplice on the managed host
  - Python 3 on the managed host
author:
  - the tagsplice authors (@tagsplice)
'''

EXAMPLES = r'''
- name: Tomcat listens on 9090
  tagsplice.xml.tagsplice:
    path: /opt/tomcat/conf/server.xml
    xpath: /Server/Service/Connector[@protocol="HTTP/1.1"]
    attribute: port
    value: "9090"

- name: A Hadoop property by name, made when missing
  tagsplice.xml.tagsplice:
    path: /etc/hadoop/core-site.xml
    xpath: /configuration/property[name=fs.defaultFS]/value
    value: hdfs://nn:8020
    create: true

- name: Remove a setting
  tagsplice.xml.tagsplice:
    path: /srv/app/app.config
    xpath: /configuration/appSettings/add[@key="Old"]
    state: absent

- name: Add beers, once
  tagsplice.xml.tagsplice:
    path: /srv/bar.xml
    xpath: /business/beers
    add_children:
      - beer: Old Rasputin
      - beer:
          brewery: North Coast
          +value: Scrimshaw

- name: An element in a namespace, whatever prefix the file uses
  tagsplice.xml.tagsplice:
    path: /srv/bar.xml
    xpath: /bus:business/rat:rating
    namespaces:
      bus: http://test.business
      rat: http://test.rating
    value: "11"

- name: How many beers
  tagsplice.xml.tagsplice:
    path: /srv/bar.xml
    xpath: /business/beers/beer
    count: true
  register: beers

- name: The release settings of a .NET site
  tagsplice.xml.tagsplice:
    path: C:/inetpub/app/Web.config
    transform: C:/inetpub/app/Web.Release.config
'''

RETURN = r'''
actions:
  description:
    - What the task asked for.
    - For a value or I(state=absent), C(old_value) (read before the edit,
      C(null) when nothing was there, a list with I(all)) and C(new_value)
      (C(null) for I(state=absent)); with I(edits), C(edits) lists each
      edit's C(xpath), C(state), C(old_value) and C(new_value).
    - With I(transform), only C(transform), the transform file.
  returned: always
  type: dict
  sample: {xpath: /business/rating, namespaces: {}, state: present,
           old_value: "10", new_value: "11"}
old_value:
  description:
    - The value before the task (decoded when I(escape)); C(null) when
      nothing was there; a list of each match's with I(all).
  returned: when value is given or state is absent, without edits
  type: raw
new_value:
  description: The value the task sets; C(null) for I(state=absent).
  returned: when value is given or state is absent, without edits
  type: str
count:
  description: How many elements I(xpath) selects.
  returned: when count is true
  type: int
matches:
  description:
    - With I(print_match), the path of each selected element.
    - With I(content), each element's name and its text or attributes.
  returned: when print_match is true or content is given
  type: list
  elements: raw
msg:
  description: What was done, or why it failed.
  returned: always
  type: str
xmlstring:
  description: The edited XML string.
  returned: when xmlstring is given
  type: str
backup_file:
  description: The copy of the file made before the change.
  returned: when backup is true and the file changed
  type: str
value:
  description: With I(get), the current value (decoded when I(escape)).
  returned: when get is true and all is false
  type: str
values:
  description: With I(get) and I(all), every value.
  returned: when get and all are true
  type: list
  elements: str
rc:
  description: The tool's exit status when it failed.
  returned: failure
  type: int
cmd:
  description: >-
    The command that ran, with every value and xpath replaced by C(VALUE)
    (values may be secrets such as connection strings).
  returned: always
  type: list
  elements: str
'''

import errno
import json
import os
import signal
import stat
import subprocess
import time

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_text
from ansible.module_utils.six import string_types


def in_module_words(line):
    """A message of the tool with its options named as the module's."""
    line = line.replace("or give --all", "or set all: true")
    return line.replace("give -e to write it as a value",
                        "set escape: true to write it as a value")


def run_report(out):
    """The object the tool's --json printed, or None (a --get --json that
    succeeds prints an array; a refused command line prints nothing)."""
    try:
        report = json.loads(out)
    except ValueError:
        return None
    return report if isinstance(report, dict) else None


def reason(out, stderr, shown_path):
    """Why the run failed: the error of its --json report, the file named
    first, in the module's words; else what the tool said on standard
    error, each line without its "tagsplice: " prefix."""
    report = run_report(out)
    if report is not None and report.get('error'):
        return in_module_words("%s: %s" % (shown_path,
                                           report['error']['text']))
    lines = []
    for line in stderr.splitlines():
        if line.startswith("tagsplice: "):
            line = line[len("tagsplice: "):]
        lines.append(in_module_words(line))
    return "; ".join(line for line in lines if line)


def masked(cmd):
    """The command with the arguments after -x, -s, --make, --delete, --add
    and --insert-* (both after the two-valued ones) shown as VALUE."""
    two = ('-s', '--make', '--add', '--insert-before', '--insert-after')
    shown = []
    hide = 0
    for argument in cmd:
        if hide:
            shown.append('VALUE')
            hide -= 1
            continue
        shown.append(argument)
        hide = 2 if argument in two else \
            1 if argument in ('-x', '--delete') else 0
    return shown


def escaped(text, quote=False):
    text = text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
    return text.replace('"', '&quot;') if quote else text


def child_xml(module, child, input_type):
    """One child of add_children or set_children as XML."""
    if input_type == 'xml':
        if not isinstance(child, string_types):
            module.fail_json(msg="with input_type: xml each child is a string "
                                 "of XML, not %s" % type(child).__name__)
        return child
    if isinstance(child, string_types):
        return '<%s/>' % child
    if isinstance(child, dict):
        if len(child) != 1:
            module.fail_json(msg="a child given as a mapping has one key, the "
                                 "element's name: %s" % sorted(child))
        name, body = next(iter(child.items()))
        if not isinstance(body, dict):
            if isinstance(body, bool):
                module.fail_json(msg="the text of child %s is a YAML boolean; "
                                     "quote it" % name)
            return '<%s>%s</%s>' % (name, escaped(to_text(body)), name)
        body = dict(body)
        children = body.pop('_', None) or []
        text = body.pop('+value', None)
        attributes = ''.join(' %s="%s"' % (k, escaped(to_text(v), True))
                             for k, v in body.items())
        inner = (escaped(to_text(text)) if text is not None else '') + \
            ''.join(child_xml(module, c, input_type) for c in children)
        if not inner:
            return '<%s%s/>' % (name, attributes)
        return '<%s%s>%s</%s>' % (name, attributes, inner, name)
    module.fail_json(msg="a child is an element name or a mapping, not %s"
                         % type(child).__name__)


def as_value(module, value, what):
    if isinstance(value, bool):
        module.fail_json(msg="%s is a YAML boolean (%s); quote it to write "
                             "the text %s" % (what, value, value))
    return value if value is None else to_text(value)


def last_step(xpath):
    """The last step of a path: what follows its last "/" outside
    predicates and quotes."""
    depth, quote, cut = 0, None, -1
    for i, c in enumerate(xpath):
        if quote:
            if c == quote:
                quote = None
        elif c in '"\'':
            quote = c
        elif c == '[':
            depth += 1
        elif c == ']':
            depth -= 1
        elif c == '/' and depth == 0:
            cut = i
    return xpath[cut + 1:]


def is_attribute(xpath):
    return last_step(xpath).lstrip().startswith('@')


def document_element(xpath):
    """"." and "/" (the document, as the XML library reads it) stand for
    the document element, "/*"."""
    return '/*' if xpath is not None and xpath.strip() in ('.', '/', './') \
        else xpath


class BackupError(Exception):
    pass


def backup_names(path, tries=100):
    """NAME.PID.DATE@TIME~, then the same with a random suffix added."""
    stamp = '%s.%s' % (os.getpid(),
                       time.strftime('%Y-%m-%d@%H:%M:%S', time.localtime()))
    yield '%s.%s~' % (path, stamp)
    for dummy in range(tries):
        yield '%s.%s.%s~' % (path, stamp, ''.join(
            '%02x' % b for b in bytearray(os.urandom(4))))


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def backup_copy(path, names):
    """Copies the file PATH to the first of NAMES that does not exist yet and
    returns that name and the copy's (device, inode).

    The file is opened without following a symlink at its name and without
    blocking on a FIFO, and must be a regular file. Each copy is made new
    (O_CREAT|O_EXCL|O_NOFOLLOW): a name that exists, a symlink included, is
    never written through nor replaced; the next name is tried. The copy is
    0600 from the start, then given the file's owner and group and its mode
    (without set-id bits) through its descriptor; when the owner cannot be
    given, group and others get no access. It is synced, and so is its
    folder."""
    nofollow = getattr(os, 'O_NOFOLLOW', 0)
    cloexec = getattr(os, 'O_CLOEXEC', 0)
    try:
        source = os.open(path, os.O_RDONLY | nofollow | cloexec |
                         getattr(os, 'O_NONBLOCK', 0))
    except OSError as e:
        if e.errno == errno.ELOOP:
            raise BackupError("%s is a symlink, which backup does not follow; "
                              "give the path of the file it leads to" % path)
        raise BackupError("%s cannot be read for its backup: %s"
                          % (path, e.strerror))
    try:
        info = os.fstat(source)
        if not stat.S_ISREG(info.st_mode):
            raise BackupError("%s is not a regular file; no backup is made"
                              % path)
        for name in names:
            try:
                copy = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL |
                               nofollow | cloexec, 0o600)
            except OSError as e:
                if e.errno == errno.EEXIST:
                    continue
                raise BackupError("the backup %s cannot be made: %s"
                                  % (name, e.strerror))
            break
        else:
            raise BackupError("no backup of %s is made: every name tried "
                              "exists already" % path)
        made = os.fstat(copy)
        try:
            os.fchmod(copy, 0o600)
            while True:
                data = os.read(source, 1 << 16)
                if not data:
                    break
                write_all(copy, data)
            mode = stat.S_IMODE(info.st_mode) & 0o777
            if (made.st_uid, made.st_gid) != (info.st_uid, info.st_gid):
                try:
                    os.fchown(copy, info.st_uid, info.st_gid)
                except OSError:
                    mode &= 0o700
            os.fchmod(copy, mode)
            if os.utime in getattr(os, 'supports_fd', ()):
                os.utime(copy, ns=(info.st_atime_ns, info.st_mtime_ns))
            os.fsync(copy)
        except OSError as e:
            os.close(copy)
            remove_backup(name, (made.st_dev, made.st_ino))
            raise BackupError("the backup %s cannot be written: %s"
                              % (name, e.strerror))
        os.close(copy)
    finally:
        os.close(source)
    try:
        folder = os.open(os.path.dirname(name) or '.', os.O_RDONLY | cloexec)
        try:
            os.fsync(folder)
        finally:
            os.close(folder)
    except OSError:
        pass
    return name, (made.st_dev, made.st_ino)


def remove_backup(name, identity):
    """Removes the copy made, only when that name still holds it."""
    try:
        info = os.lstat(name)
        if (info.st_dev, info.st_ino) == identity:
            os.unlink(name)
    except OSError:
        pass


class Runner(object):
    """Runs the tool in its own process group, killed (the whole group) when
    the run outlives its time or when the module is stopped by a signal."""

    def __init__(self):
        self.child = None
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            signal.signal(number, self.stopped)

    def kill(self):
        if self.child is not None and self.child.returncode is None:
            try:
                os.killpg(self.child.pid, signal.SIGKILL)
            except OSError:
                pass

    def stopped(self, number, frame):
        self.kill()
        signal.signal(number, signal.SIG_DFL)
        os.kill(os.getpid(), number)

    def run(self, arguments, data, timeout):
        """(rc, stdout, stderr) as bytes, or None when the run was killed
        for outliving TIMEOUT seconds."""
        self.child = subprocess.Popen(
            arguments, stdin=subprocess.PIPE if data is not None else
            subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, close_fds=True, start_new_session=True)
        child = self.child
        try:
            out, err = child.communicate(data, timeout=timeout)
        except subprocess.TimeoutExpired:
            # The leader is not reaped yet, so its group id is still its own.
            self.kill()
            try:
                child.communicate(timeout=5)
            except subprocess.TimeoutExpired:
                # Something left the group and holds the pipes.
                for pipe in (child.stdin, child.stdout, child.stderr):
                    if pipe:
                        pipe.close()
                child.wait()
            return None
        finally:
            self.child = None
        return child.returncode, out, err


def writable_by_all(path):
    """Whether every user may change what PATH holds: the file writable by
    others, or its folder writable by others without the sticky bit."""
    try:
        mode = os.stat(path).st_mode
        folder = os.stat(os.path.dirname(os.path.abspath(path))).st_mode
    except OSError:
        return False  # the tool says why it cannot read it
    return bool(mode & stat.S_IWOTH) or \
        bool(folder & stat.S_IWOTH and not folder & stat.S_ISVTX)


def split_messages(stderr):
    """The tool's lines on standard error, without "tagsplice: ", as
    (warnings, the others)."""
    warnings, others = [], []
    for line in stderr.splitlines():
        if line.startswith("tagsplice: "):
            line = line[len("tagsplice: "):]
        if not line:
            continue
        (warnings if ": warning: " in line else others).append(line)
    return warnings, others


def apply_transform(module, p, executable, seconds, text, path, shown, run,
                    finish):
    """Applies the transform file p['transform'] with the tool's
    --transform: changed from --detailed-exitcode, -n in check mode, --diff
    in diff mode, the tool's warnings as the task's."""
    transform = p['transform']
    actions = dict(transform=transform)
    others = [name for name in ('namespaces', 'all', 'create',
                                'create_if_missing', 'insertbefore',
                                'insertafter', 'pretty_print')
              if p[name] not in (None, False, {})]
    if p['state'] != 'present':
        others.append('state')
    if others:
        module.fail_json(msg="transform makes the edits its file says; it "
                             "goes with no %s" % ", ".join(others),
                         actions=actions)
    if writable_by_all(transform):
        module.warn("transform %s can be changed by every user (the file or "
                    "its folder is writable by others); whoever writes it "
                    "decides the edit" % transform)
    cmd = [executable, '--transform', transform, '--wait', seconds,
           '-i', path, '--detailed-exitcode']
    if module.check_mode:
        cmd.append('-n')
    diff = module._diff and text is None
    if diff:
        cmd.append('--diff')
    rc, out, err, backup = run_backed_up(module, p['backup'], path, text,
                                         actions, run, cmd)
    warnings, errors = split_messages(err)
    for warning in warnings:
        module.warn(warning)
    if rc not in (0, 2):
        module.fail_json(msg="; ".join(errors) or
                         "%s: the transform failed" % shown,
                         rc=rc, cmd=cmd, actions=actions)
    result = dict(changed=rc == 2, cmd=cmd,
                  msg="transformed" if rc == 2 else
                  "already as the transform asks")
    if backup:
        result['backup_file'] = backup[0]
    if diff:
        result['diff'] = dict(prepared=out)
    finish(result, out if text is not None and not module.check_mode
           else None, actions)


def run_backed_up(module, wanted, path, text, actions, run, cmd):
    """Runs `cmd` with `run`, the file at `path` backed up first when
    `wanted` (a file, not an xmlstring, outside check mode). Returns rc, out,
    err and the backup (None when none was made or nothing changed, which
    removes it). A backup that cannot be made fails the task, nothing edited.
    """
    backup = None
    if wanted and text is None and not module.check_mode and \
            os.path.lexists(path):
        try:
            backup = backup_copy(path, backup_names(path))
        except BackupError as e:
            module.fail_json(msg="%s (nothing was edited)" % e, actions=actions)
    rc, out, err = run(cmd)
    if backup and rc != 2:
        remove_backup(*backup)  # nothing changed: no copy to keep
        backup = None
    return rc, out, err, backup


def main():
    edit_spec = dict(
        xpath=dict(type='str', required=True),
        value=dict(type='raw'),
        state=dict(type='str', choices=['present', 'absent'], default='present'),
        create=dict(type='bool', default=False),
    )
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type='path', aliases=['dest', 'file']),
            xmlstring=dict(type='str'),
            xpath=dict(type='str'),
            namespaces=dict(type='dict', default={}),
            attribute=dict(type='raw'),
            value=dict(type='raw'),
            state=dict(type='str', choices=['present', 'absent'],
                       default='present', aliases=['ensure']),
            add_children=dict(type='list', elements='raw'),
            set_children=dict(type='list', elements='raw'),
            insertbefore=dict(type='bool', default=False),
            insertafter=dict(type='bool', default=False),
            input_type=dict(type='str', choices=['xml', 'yaml'], default='yaml'),
            count=dict(type='bool', default=False),
            print_match=dict(type='bool', default=False),
            content=dict(type='str', choices=['attribute', 'text']),
            strip_cdata_tags=dict(type='bool', default=False),
            pretty_print=dict(type='bool', default=False),
            backup=dict(type='bool', default=False),
            create=dict(type='bool', default=False),
            create_if_missing=dict(type='bool'),
            escape=dict(type='bool', default=True),
            all=dict(type='bool', default=False),
            edits=dict(type='list', elements='dict', options=edit_spec),
            get=dict(type='bool', default=False),
            wait=dict(type='float', default=10),
            executable=dict(type='path'),
            timeout=dict(type='float'),
            transform=dict(type='path'),
        ),
        mutually_exclusive=[('xpath', 'edits'), ('get', 'edits'),
                            ('path', 'xmlstring'), ('value', 'set_children'),
                            ('value', 'add_children'),
                            ('set_children', 'add_children'),
                            ('insertbefore', 'insertafter'),
                            ('content', 'value'), ('content', 'add_children'),
                            ('content', 'set_children')] +
                           [('transform', name) for name in (
                               'xpath', 'edits', 'attribute', 'value',
                               'add_children', 'set_children', 'count',
                               'print_match', 'content', 'get')],
        required_one_of=[('path', 'xmlstring')],
        supports_check_mode=True,
    )
    p = module.params
    executable = p['executable'] or module.get_bin_path('tagsplice')
    if not executable or not os.path.exists(executable):
        if p['executable']:
            module.fail_json(msg="the tagsplice executable %s was not found on "
                                 "the managed host" % p['executable'])
        module.fail_json(msg="the tagsplice executable was not found on the "
                             "managed host's PATH (install it or set "
                             "executable)")
    wait = p['wait']
    if not 0 <= wait <= 86400:
        module.fail_json(msg="wait must be from 0 to 86400 seconds, not %s" % wait)
    timeout = p['timeout'] if p['timeout'] is not None else wait + 60
    if not 0 < timeout <= 86400 + 60:
        module.fail_json(msg="timeout must be more than 0 and at most 86460 "
                             "seconds, not %s" % timeout)
    if p['pretty_print']:
        module.warn("pretty_print: the file keeps its own layout; tagsplice "
                    "changes only what it edits")

    # A string goes through the tool's standard input ("-i -") and comes
    # back on its standard output.
    text = p['xmlstring']
    path = '-' if text is not None else p['path']
    shown = 'xmlstring' if text is not None else path

    xpath = document_element(p['xpath'])
    if xpath is not None and p['attribute'] is not None:
        xpath = '%s/@%s' % (xpath.rstrip('/'), to_text(p['attribute']))
    actions = dict(xpath=xpath, namespaces=p['namespaces'], state=p['state'])

    # A plain decimal, never "1e-05" or "100000.0".
    seconds = ('%.6f' % wait).rstrip('0').rstrip('.')
    base = [executable, '--strict', '--json', '--wait', seconds, '-i', path]
    for prefix, uri in sorted(p['namespaces'].items()):
        base += ['--ns', '%s=%s' % (prefix, uri)]
    if p['all']:
        base.append('--all')
    escape = ['-e'] if p['escape'] else []

    runner = Runner()

    def run(arguments):
        data = text.encode('utf-8') if text is not None else None
        ran = runner.run(arguments, data, timeout)
        if ran is None:
            module.fail_json(msg="%s: tagsplice ran longer than timeout (%g "
                                 "seconds) and was killed with its process "
                                 "group%s" % (shown, timeout,
                                 "; the file is either as it was or wholly "
                                 "edited" if '--detailed-exitcode' in arguments
                                 else ""),
                             cmd=masked(arguments), actions=actions)
        rc, out, err = ran
        return (rc, out.decode('utf-8', 'surrogateescape'),
                err.decode('utf-8', 'surrogateescape'))

    def fail(out, err, rc, cmd, what):
        module.fail_json(msg=reason(out, err, shown) or what, rc=rc,
                         cmd=masked(cmd), actions=actions)

    def finish(result, edited=None, done=None):
        if text is not None:
            result['xmlstring'] = text if edited is None else edited
        result['actions'] = actions if done is None else done
        module.exit_json(**result)

    def found(target):
        """What TARGET selects now (each element's path, name, value and
        attributes), or None when the tool cannot tell (the edit then
        fails with the reason)."""
        cmd = base + escape + ['--get', '--ignore-missing', '-x',
                               target]
        if not p['all']:
            cmd.append('--all')
        rc, out, err = run(cmd)
        if rc != 0:
            return None
        try:
            return json.loads(out)
        except ValueError:
            return None

    if p['transform'] is not None:
        apply_transform(module, p, executable, seconds, text, path, shown,
                        run, finish)

    if xpath is None and not p['edits']:
        asked = [name for name in ('value', 'attribute', 'add_children',
                                   'set_children', 'content')
                 if p[name] is not None] + \
                [name for name in ('count', 'print_match', 'get')
                 if p[name]]
        if p['state'] == 'absent':
            asked.append('state')
        if p['pretty_print'] and not asked:
            # Nothing to edit: the file is read (it must be XML) and kept.
            cmd = base + ['--count', '-x', '/*']
            rc, out, err = run(cmd)
            if rc != 0:
                fail(out, err, rc, cmd, "reading the file failed")
            finish(dict(changed=False, cmd=masked(cmd),
                        msg="nothing to do: pretty_print keeps the layout "
                            "as it is"))
        module.fail_json(msg="one of the following is required: xpath, edits",
                         actions=actions)

    reading = p['get'] or p['count'] or p['print_match'] or p['content']
    if reading:
        if p['count']:
            cmd = base + ['--count', '-x', xpath]
        elif p['get'] and not p['all']:
            cmd = base + escape + ['--get', '-x', xpath]
        else:
            cmd = base + escape + ['--get', '--ignore-missing',
                                   '-x', xpath]
            if not p['all']:
                cmd.append('--all')
        rc, out, err = run(cmd)
        if rc != 0:
            fail(out, err, rc, cmd, "reading the file failed")
        result = dict(changed=False, cmd=masked(cmd))
        if p['count']:
            result['count'] = run_report(out)['count']
            result['msg'] = "%d elements match" % result['count']
            matched = result['count']
        elif p['get'] and not p['all']:
            result['value'] = json.loads(out)[0]['value']
            result['msg'] = "read the value"
            matched = 1
        else:
            matches = json.loads(out)
            if p['get']:
                result['values'] = [m['value'] for m in matches]
            elif p['print_match']:
                result['matches'] = [m['path'] for m in matches]
            elif p['content'] == 'text':
                result['matches'] = [{m['name']: m['value']} for m in matches]
            else:
                result['matches'] = [{m['name']: m['attributes']}
                                     for m in matches]
            result['count'] = len(matches)
            result['msg'] = "%d elements match" % len(matches)
            matched = len(matches)
        if not matched and is_attribute(xpath):
            module.fail_json(msg="%s: the attribute %s is not there: no "
                                 "element that %s selects has it"
                                 % (shown, last_step(xpath).strip()[1:],
                                    xpath[:len(xpath) -
                                          len(last_step(xpath)) - 1] or '/'),
                             cmd=masked(cmd), actions=actions)
        finish(result)

    cmd = base + ['--detailed-exitcode'] + escape
    create = p['create'] or p['create_if_missing'] is True
    if create:
        cmd.append('--create')
    if p['create_if_missing'] is False:
        cmd.append('--ignore-missing')
    if module.check_mode:
        cmd.append('-n')
    if module._diff and text is None:
        cmd.append('--diff')
    values = None
    children = p['add_children'] if p['add_children'] is not None \
        else p['set_children']
    if children is not None:
        fragment = ''.join(child_xml(module, c, p['input_type'])
                           for c in children)
        if p['set_children'] is not None:
            cmd += ['-s', xpath, '']
        if fragment:
            option = '--insert-before' if p['insertbefore'] else \
                '--insert-after' if p['insertafter'] else '--add'
            cmd += [option, xpath, fragment]
    elif not p['edits'] and p['state'] == 'present' and p['value'] is None:
        # Only that the path is there, as community.general.xml does.
        rc, out, err = run(base + ['--count', '-x', xpath])
        if rc != 0:
            fail(out, err, rc, base + ['--count', '-x', xpath],
                 "reading failed")
        there = run_report(out)['count']
        if there > 0:
            finish(dict(changed=False, cmd=masked(cmd), count=there,
                        msg="the path selects what it names already"))
        if not create:
            module.fail_json(msg="%s: %s selects nothing (set create: true to "
                                 "make it)" % (shown, xpath), actions=actions)
        cmd += ['-s', xpath, '']
    else:
        single = not p['edits']
        edits = p['edits'] or [dict(xpath=xpath, state=p['state'],
                                    create=False,
                                    value=as_value(module, p['value'], 'value'))]
        values = []
        todo = 0
        for edit in edits:
            edit['xpath'] = document_element(edit['xpath'])
            edit['value'] = as_value(module, edit.get('value'), 'value')
            if edit['state'] == 'present' and edit['value'] is None:
                module.fail_json(msg="value is required to set %s"
                                 % edit['xpath'], actions=actions)
            before = found(edit['xpath'])
            old = None if not before else \
                [m['value'] for m in before] if p['all'] else \
                before[0]['value']
            values.append(dict(xpath=edit['xpath'], state=edit['state'],
                               old_value=old,
                               new_value=edit['value']
                               if edit['state'] == 'present' else None))
            if edit['state'] == 'absent':
                if before == []:
                    continue  # nothing there: nothing to delete
                cmd += ['--delete', edit['xpath']]
                todo += 1
                continue
            if p['escape'] and not is_attribute(edit['xpath']) and \
                    (p['all'] or not before or len(before) == 1):
                # A text value replaces the whole content: refused where
                # that would delete child elements.
                inside = found(edit['xpath'].rstrip() + '/*')
                if inside:
                    names = []
                    for m in inside:
                        if m['name'] not in names:
                            names.append(m['name'])
                    module.fail_json(
                        msg="%s: %s has child elements (%d: %s) that value "
                            "would delete; to replace them give set_children, "
                            "to set one child's text give the path of that "
                            "leaf element (such as %s/%s[1])"
                            % (shown, edit['xpath'], len(inside),
                               ", ".join(names), edit['xpath'].rstrip(),
                               names[0]), actions=actions)
            option = '--make' if edit.get('create') and not create else '-s'
            cmd += [option, edit['xpath'], edit['value']]
            todo += 1
        if single:
            actions['old_value'] = values[0]['old_value']
            actions['new_value'] = values[0]['new_value']
        else:
            actions['edits'] = values
        if not todo:
            result = dict(changed=False, cmd=masked(cmd),
                          msg="nothing to do: nothing there to delete")
            if single:
                result.update(old_value=None, new_value=None)
            if module._diff and text is None:
                result['diff'] = dict(prepared='')
            finish(result)

    rc, out, err, backup = run_backed_up(module, p['backup'], path, text,
                                         actions, run, cmd)
    if rc not in (0, 2):
        fail(out, err, rc, cmd, "the edit failed")
    report = run_report(out) or {}
    # No rc on success: Ansible takes any rc but 0 as a failure.
    result = dict(changed=rc == 2, cmd=masked(cmd),
                  msg="changed" if rc == 2 else "already as asked")
    if values is not None and not p['edits']:
        result['old_value'] = values[0]['old_value']
        result['new_value'] = values[0]['new_value']
    if backup:
        result['backup_file'] = backup[0]
    if module._diff and text is None:
        result['diff'] = dict(prepared=report.get('diff', ''))
    finish(result, report.get('document') if text is not None and
           not module.check_mode else None)


if __name__ == '__main__':
    main()
