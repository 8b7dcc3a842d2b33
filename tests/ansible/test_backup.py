"""The module's backup copy against a hostile folder: names planted as
symlinks, taken names, a 0600 file, a symlink or FIFO at the file's name.
Run as root for the ownership cases (they are skipped otherwise).
    python3 tests/ansible/test_backup.py MODULE_FILE"""
import importlib.util
import os
import pwd
import stat
import sys
import tempfile
import unittest

loaded = importlib.util.spec_from_file_location('tagsplice_module', sys.argv.pop(1))
module = importlib.util.module_from_spec(loaded)
loaded.loader.exec_module(module)

ROOT = os.geteuid() == 0
OTHER = pwd.getpwnam('nobody').pw_uid if ROOT else None


class Backup(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        os.chmod(self.folder, 0o1777)
        self.file = os.path.join(self.folder, 'app.xml')
        with open(self.file, 'wb') as f:
            f.write(b'<a secret="s3cret"/>\n')
        os.chmod(self.file, 0o600)
        self.names = [self.file + '.1.planned~', self.file + '.2.planned~',
                      self.file + '.3.planned~']

    def tearDown(self):
        for name in os.listdir(self.folder):
            os.unlink(os.path.join(self.folder, name))
        os.rmdir(self.folder)

    def read(self, name):
        with open(name, 'rb') as f:
            return f.read()

    def test_a_symlink_at_the_name_is_not_written_through(self):
        victim = os.path.join(self.folder, 'victim')
        with open(victim, 'wb') as f:
            f.write(b'theirs\n')
        os.symlink(victim, self.names[0])
        if ROOT:
            os.lchown(self.names[0], OTHER, -1)
            os.chown(victim, OTHER, -1)
        name, identity = module.backup_copy(self.file, iter(self.names))
        self.assertEqual(name, self.names[1])
        self.assertEqual(self.read(victim), b'theirs\n')
        self.assertTrue(os.path.islink(self.names[0]))
        self.assertTrue(stat.S_ISREG(os.lstat(name).st_mode))
        self.assertEqual(self.read(name), self.read(self.file))
        if ROOT:
            self.assertEqual(os.stat(victim).st_uid, OTHER)
            self.assertEqual(os.stat(name).st_uid, 0)

    def test_a_dangling_symlink_at_the_name_makes_no_file(self):
        target = os.path.join(self.folder, 'made-by-the-link')
        os.symlink(target, self.names[0])
        name, identity = module.backup_copy(self.file, iter(self.names))
        self.assertEqual(name, self.names[1])
        self.assertFalse(os.path.lexists(target))

    def test_every_name_taken_fails_and_overwrites_nothing(self):
        for name in self.names:
            with open(name, 'wb') as f:
                f.write(b'kept\n')
        with self.assertRaises(module.BackupError):
            module.backup_copy(self.file, iter(self.names))
        for name in self.names:
            self.assertEqual(self.read(name), b'kept\n')

    def test_the_copy_is_never_readable_by_others(self):
        if ROOT:
            os.chown(self.file, OTHER, OTHER)
        seen = []
        write_all = module.write_all

        def watched(fd, data):
            seen.append(os.fstat(fd))
            write_all(fd, data)
        module.write_all = watched
        mask = os.umask(0)
        try:
            name, identity = module.backup_copy(self.file, iter(self.names))
        finally:
            os.umask(mask)
            module.write_all = write_all
        self.assertTrue(seen)
        for info in seen:
            self.assertEqual(stat.S_IMODE(info.st_mode), 0o600)
            self.assertEqual(info.st_uid, os.geteuid())
        done = os.stat(name)
        self.assertEqual(stat.S_IMODE(done.st_mode), 0o600)
        if ROOT:
            self.assertEqual((done.st_uid, done.st_gid), (OTHER, OTHER))

    def test_the_mode_of_the_file_without_set_id_bits(self):
        os.chmod(self.file, 0o4640)
        name, identity = module.backup_copy(self.file, iter(self.names))
        self.assertEqual(stat.S_IMODE(os.stat(name).st_mode), 0o640)

    def test_a_symlink_at_the_file_is_refused(self):
        link = os.path.join(self.folder, 'link.xml')
        os.symlink(self.file, link)
        with self.assertRaises(module.BackupError) as caught:
            module.backup_copy(link, iter([link + '.1~']))
        self.assertIn('symlink', str(caught.exception))
        self.assertFalse(os.path.lexists(link + '.1~'))

    def test_a_fifo_is_refused_without_waiting(self):
        fifo = os.path.join(self.folder, 'fifo.xml')
        os.mkfifo(fifo)
        with self.assertRaises(module.BackupError) as caught:
            module.backup_copy(fifo, iter([fifo + '.1~']))
        self.assertIn('not a regular file', str(caught.exception))

    def test_removal_leaves_a_file_that_replaced_the_copy(self):
        name, identity = module.backup_copy(self.file, iter(self.names))
        os.rename(name, name + '.moved')  # kept, so its inode is not reused
        with open(name, 'wb') as f:
            f.write(b'another\n')
        module.remove_backup(name, identity)
        self.assertEqual(self.read(name), b'another\n')

    def test_names_are_unique_after_the_first(self):
        names = module.backup_names(self.file, tries=3)
        first = next(names)
        self.assertRegex(first, r'\.%d\.\d{4}-\d\d-\d\d@\d\d:\d\d:\d\d~$'
                         % os.getpid())
        rest = list(names)
        self.assertEqual(len(set(rest)), 3)
        for name in rest:
            self.assertTrue(name.startswith(first[:-1] + '.'))


if __name__ == '__main__':
    unittest.main(verbosity=1)
