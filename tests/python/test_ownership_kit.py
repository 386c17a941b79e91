"""The owner types of the runtime, driven from the test extension: a managed-handle owner
frees its handle exactly once unless released, and an error scope keeps a pending error
across a call that raises."""
import unittest

from support import HandleAccounting


class HandleOwnerTest(HandleAccounting, unittest.TestCase):
    def test_frees_exactly_once_unless_released(self):
        import _svprobe
        from object_support import make_handle
        live, bad = _svprobe.handle_counts()
        handles = [make_handle(0) for _ in range(3)]
        self.assertEqual(_svprobe.handle_counts(), (live + 3, bad))
        released, pending = _svprobe.handle_owner(*handles)
        # h1 and h2 freed once each, h3 handed back alive; the error pending while h2 was
        # freed is still the pending one.
        self.assertEqual(released, handles[2])
        self.assertEqual(_svprobe.handle_counts(), (live + 1, bad))
        self.assertIs(type(pending), ValueError)
        self.assertEqual(str(pending), "kept")
        _svprobe.free_handle(released)
        self.assertEqual(_svprobe.handle_counts(), (live, bad))


class ErrorScopeTest(unittest.TestCase):
    def test_keeps_the_pending_error(self):
        import orlask.sheetvellum  # noqa: F401
        import _svprobe
        calls = []

        def raises():
            calls.append(1)
            raise RuntimeError("inner")

        for clear in (True, False):
            with self.subTest(clear=clear):
                held, pending = _svprobe.error_scope(raises, clear, True)
                self.assertTrue(held)
                self.assertIs(type(pending), ValueError)
                self.assertEqual(str(pending), "kept")
        self.assertEqual(len(calls), 2)
        # Nothing pending before: nothing pending after, whatever the call left.
        self.assertEqual(_svprobe.error_scope(raises, False, False), (False, None))


if __name__ == "__main__":
    unittest.main()
