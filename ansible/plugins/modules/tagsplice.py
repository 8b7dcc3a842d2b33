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
      - Required but with I(edits).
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
    description: Return in C(count) how many elements I(xpath) selects.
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
    type: bool
    default: false
  backup:
    description:
      - Keep a copy of the file, with a timestamp in its name, when the task
        changes it.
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
  executable:
    description: The tagsplice executable; by default the one found on C(PATH).
    type: path
notes:
  - Check mode is supported (the tool's C(-n)); diff mode returns the tool's
    unified diff of the file in C(diff.prepared).
requirements:
  - tagsplice on the managed host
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
'''

RETURN = r'''
actions:
  description: What the task asked for.
  returned: always
  type: dict
  sample: {xpath: /business/beers/beer, namespaces: {}, state: present}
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

import json
import os

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_text
from ansible.module_utils.six import string_types


def reason(stderr, shown_path, real_path):
    """The tool's -v lines, each without its "tagsplice: " prefix (the file
    stays named), in the module's words."""
    lines = []
    for line in stderr.splitlines():
        if line.startswith("tagsplice: "):
            line = line[len("tagsplice: "):]
        if real_path == '-' and line.startswith('-: '):
            line = shown_path + line[1:]
        line = line.replace("or give --all", "or set all: true")
        line = line.replace("give -e to write it as a value",
                            "set escape: true to write it as a value")
        lines.append(line)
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
        ),
        mutually_exclusive=[('xpath', 'edits'), ('get', 'edits'),
                            ('path', 'xmlstring'), ('value', 'set_children'),
                            ('value', 'add_children'),
                            ('set_children', 'add_children'),
                            ('insertbefore', 'insertafter'),
                            ('content', 'value'), ('content', 'add_children'),
                            ('content', 'set_children')],
        required_one_of=[('path', 'xmlstring'), ('xpath', 'edits')],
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
    if p['pretty_print']:
        module.warn("pretty_print: the file keeps its own layout; tagsplice "
                    "changes only what it edits")

    # A string goes through the tool's standard input ("-i -") and comes
    # back on its standard output.
    text = p['xmlstring']
    path = '-' if text is not None else p['path']
    shown = 'xmlstring' if text is not None else path

    xpath = p['xpath']
    if xpath is not None and p['attribute'] is not None:
        xpath = '%s/@%s' % (xpath.rstrip('/'), to_text(p['attribute']))
    actions = dict(xpath=xpath, namespaces=p['namespaces'], state=p['state'])

    # A plain decimal, never "1e-05" or "100000.0".
    seconds = ('%.6f' % wait).rstrip('0').rstrip('.')
    base = [executable, '--strict', '-v', '--wait', seconds, '-i', path]
    for prefix, uri in sorted(p['namespaces'].items()):
        base += ['--ns', '%s=%s' % (prefix, uri)]
    if p['all']:
        base.append('--all')

    def run(arguments):
        data = text.encode('utf-8') if text is not None else None
        rc, out, err = module.run_command(arguments, data=data,
                                          binary_data=True, encoding=None)
        return (rc, out.decode('utf-8', 'surrogateescape'),
                err.decode('utf-8', 'surrogateescape'))

    def fail(err, rc, cmd, what):
        module.fail_json(msg=reason(err, shown, path) or what, rc=rc,
                         cmd=masked(cmd), actions=actions)

    def finish(result, edited=None):
        if text is not None:
            result['xmlstring'] = text if edited is None else edited
        result['actions'] = actions
        module.exit_json(**result)

    reading = p['get'] or p['count'] or p['print_match'] or p['content']
    if reading:
        escape = ['-e'] if p['escape'] else []
        if p['count']:
            cmd = base + ['--count', '-x', xpath]
        elif p['get'] and not p['all']:
            cmd = base + escape + ['--get', '-x', xpath]
        else:
            cmd = base + escape + ['--get', '--json', '--ignore-missing',
                                   '-x', xpath]
            if not p['all']:
                cmd.append('--all')
        rc, out, err = run(cmd)
        if rc != 0:
            fail(err, rc, cmd, "reading the file failed")
        result = dict(changed=False, cmd=masked(cmd))
        if p['count']:
            result['count'] = int(out.strip())
            result['msg'] = "%d elements match" % result['count']
        elif p['get'] and not p['all']:
            result['value'] = out
            result['msg'] = "read the value"
        else:
            found = json.loads(out)
            if p['get']:
                result['values'] = [m['value'] for m in found]
            elif p['print_match']:
                result['matches'] = [m['path'] for m in found]
            elif p['content'] == 'text':
                result['matches'] = [{m['name']: m['value']} for m in found]
            else:
                result['matches'] = [{m['name']: m['attributes']} for m in found]
            result['count'] = len(found)
            result['msg'] = "%d elements match" % len(found)
        finish(result)

    cmd = base + ['--detailed-exitcode']
    if p['escape']:
        cmd.append('-e')
    create = p['create'] or p['create_if_missing'] is True
    if create:
        cmd.append('--create')
    if p['create_if_missing'] is False:
        cmd.append('--ignore-missing')
    if module.check_mode:
        cmd.append('-n')
    if module._diff and text is None:
        cmd.append('--diff')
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
            fail(err, rc, base + ['--count', '-x', xpath], "reading failed")
        if int(out.strip()) > 0:
            finish(dict(changed=False, cmd=masked(cmd), count=int(out.strip()),
                        msg="the path selects what it names already"))
        if not create:
            module.fail_json(msg="%s: %s selects nothing (set create: true to "
                                 "make it)" % (shown, xpath), actions=actions)
        cmd += ['-s', xpath, '']
    else:
        edits = p['edits'] or [dict(xpath=xpath, state=p['state'],
                                    create=False,
                                    value=as_value(module, p['value'], 'value'))]
        for edit in edits:
            edit['value'] = as_value(module, edit.get('value'), 'value')
            if edit['state'] == 'absent':
                cmd += ['--delete', edit['xpath']]
            elif edit.get('value') is None:
                module.fail_json(msg="value is required to set %s"
                                     % edit['xpath'], actions=actions)
            else:
                option = '--make' if edit.get('create') and not create else '-s'
                cmd += [option, edit['xpath'], edit['value']]

    backup_file = None
    if p['backup'] and text is None and not module.check_mode and \
            os.path.exists(path):
        backup_file = module.backup_local(path)
    rc, out, err = run(cmd)
    if backup_file and rc != 2:
        os.remove(backup_file)  # nothing changed: no copy to keep
        backup_file = None
    if rc not in (0, 2):
        fail(err, rc, cmd, "the edit failed")
    # No rc on success: Ansible takes any rc but 0 as a failure.
    result = dict(changed=rc == 2, cmd=masked(cmd),
                  msg="changed" if rc == 2 else "already as asked")
    if backup_file:
        result['backup_file'] = backup_file
    if module._diff and text is None:
        result['diff'] = dict(prepared=out)
    finish(result, out if text is not None and not module.check_mode else None)


if __name__ == '__main__':
    main()
