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
  - Sets, creates or deletes elements and attributes of an XML file on the
    managed host with the C(tagsplice) executable, addressed by strict paths
    (an XPath subset).
  - Every byte the edit does not touch stays as it was, the save is atomic,
    and C(changed) comes from the tool's exit status.
options:
  path:
    description: The XML file to edit.
    type: path
    required: true
    aliases: [dest]
  xpath:
    description:
      - The strict path of one element (its content) or of an attribute
        (ending in C(/@name)).
      - Exactly one of I(xpath) and I(edits) is required.
    type: str
  value:
    description: The new content or attribute value, for I(state=present).
    type: str
  state:
    description: Whether the element or attribute is there (with I(value)) or not.
    type: str
    choices: [present, absent]
    default: present
  create:
    description: Make the element or attribute when the path selects nothing.
    type: bool
    default: false
  escape:
    description:
      - Write values as text, with C(&), C(<), C(>) (and in attributes the
        quote, tab and line ends) as references. Turn off to insert markup.
    type: bool
    default: true
  all:
    description: Edit or delete every element the path selects, not exactly one.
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
        description: The new content or attribute value.
        type: str
      state:
        description: Whether the node is there or not.
        type: str
        choices: [present, absent]
        default: present
  get:
    description: Return the current value in C(value) and change nothing.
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
    unified diff.
requirements:
  - tagsplice on the managed host
author:
  - the tagsplice authors (@tagsplice)
'''

EXAMPLES = r'''
- name: Tomcat listens on 9090
  tagsplice.xml.tagsplice:
    path: /opt/tomcat/conf/server.xml
    xpath: /Server/Service/Connector[@protocol="HTTP/1.1"]/@port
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
'''

RETURN = r'''
value:
  description: With I(get), the current value (decoded when I(escape)).
  returned: when get is true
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

import os

from ansible.module_utils.basic import AnsibleModule


def reason(stderr, path):
    """The tool's -v lines without their "tagsplice: FILE: " prefix."""
    lines = []
    for line in stderr.splitlines():
        for prefix in ("tagsplice: %s: " % path, "tagsplice: "):
            if line.startswith(prefix):
                line = line[len(prefix):]
                break
        lines.append(line)
    return "; ".join(line for line in lines if line)


def masked(cmd):
    """The command with the argument after -x, -s and --delete (and the two
    after -s) shown as VALUE."""
    shown = []
    hide = 0
    for argument in cmd:
        if hide:
            shown.append('VALUE')
            hide -= 1
            continue
        shown.append(argument)
        hide = {'-x': 1, '--delete': 1, '-s': 2}.get(argument, 0)
    return shown


def main():
    edit_spec = dict(
        xpath=dict(type='str', required=True),
        value=dict(type='str'),
        state=dict(type='str', choices=['present', 'absent'], default='present'),
    )
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type='path', required=True, aliases=['dest']),
            xpath=dict(type='str'),
            value=dict(type='str'),
            state=dict(type='str', choices=['present', 'absent'], default='present'),
            create=dict(type='bool', default=False),
            escape=dict(type='bool', default=True),
            all=dict(type='bool', default=False),
            edits=dict(type='list', elements='dict', options=edit_spec),
            get=dict(type='bool', default=False),
            wait=dict(type='float', default=10),
            executable=dict(type='path'),
        ),
        mutually_exclusive=[('xpath', 'edits'), ('get', 'edits')],
        required_one_of=[('xpath', 'edits')],
        supports_check_mode=True,
    )
    p = module.params
    executable = p['executable'] or module.get_bin_path('tagsplice')
    if not executable or not os.path.exists(executable):
        module.fail_json(msg="the tagsplice executable was not found on the "
                             "managed host (install it or set executable)")
    path = p['path']
    wait = p['wait']
    if not 0 <= wait <= 86400:
        module.fail_json(msg="wait must be from 0 to 86400 seconds, not %s" % wait)
    # A plain decimal, never "1e-05" or "100000.0".
    seconds = ('%.6f' % wait).rstrip('0').rstrip('.')
    base = [executable, '--strict', '-v', '--wait', seconds, '-i', path]
    if p['escape']:
        base.append('-e')
    if p['all']:
        base.append('--all')

    def run(arguments):
        rc, out, err = module.run_command(arguments, binary_data=True,
                                          encoding=None)
        return (rc, out.decode('utf-8', 'surrogateescape'),
                err.decode('utf-8', 'surrogateescape'))

    if p['get']:
        cmd = base + ['--get', '-x', p['xpath']]
        rc, out, err = run(cmd)
        if rc != 0:
            module.fail_json(msg=reason(err, path) or "reading the value failed",
                             rc=rc, cmd=masked(cmd))
        result = dict(changed=False, cmd=masked(cmd))
        if p['all']:
            result['values'] = out.split('\n')[:-1]
        else:
            result['value'] = out
        module.exit_json(**result)

    edits = p['edits'] or [dict(xpath=p['xpath'], value=p['value'],
                                state=p['state'])]
    cmd = base + ['--detailed-exitcode']
    if p['create']:
        cmd.append('--create')
    if module.check_mode:
        cmd.append('-n')
    if module._diff:
        cmd.append('--diff')
    for edit in edits:
        if edit['state'] == 'absent':
            cmd += ['--delete', edit['xpath']]
        elif edit.get('value') is None:
            module.fail_json(msg="value is required to set %s" % edit['xpath'])
        else:
            cmd += ['-s', edit['xpath'], edit['value']]

    before = None
    single = len(edits) == 1 and not p['all']
    if module._diff and single:
        get = base + ['--get', '-x', edits[0]['xpath']]
        rc, out, err = run(get)
        before = out if rc == 0 else None

    rc, out, err = run(cmd)
    if rc not in (0, 2):
        module.fail_json(msg=reason(err, path) or "the edit failed", rc=rc,
                         cmd=masked(cmd))
    # No rc on success: Ansible takes any rc but 0 as a failure.
    result = dict(changed=rc == 2, cmd=masked(cmd))
    if module._diff:
        diff = dict(prepared=out)
        if single:
            diff['before'] = (before or '') + '\n' if before is not None else ''
            after = edits[0].get('value') if edits[0]['state'] == 'present' else None
            diff['after'] = after + '\n' if after is not None else ''
        result['diff'] = diff
    module.exit_json(**result)


if __name__ == '__main__':
    main()
