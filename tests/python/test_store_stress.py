"""The store of open workbooks under threads and the collectors: eight threads importing into
new and reused workbooks, re-importing over their uids, editing by object and by uid (values
and formulas the engine calculates from the cells they refer to), reading back by uid and
saving as xlsx and JSON, while Python's and the runtime's collectors run and the store packs
the workbooks nobody holds. Every acknowledged edit is kept, and what a uid answers is what
was last written under it."""
import gc
import io
import json
import random
import threading
import unittest
import uuid

import orlask.sheetvellum as sv
from generated_support import collect_managed_garbage

VW = sv.VellumWorkbook
CSV = sv.WeftLoadFormat.CSV
DATA = b"a,b\n1,2\n3,4\n"
BASE = {(0, 0): "a", (0, 1): "b", (1, 0): 1.0, (1, 1): 2.0, (2, 0): 3.0, (2, 1): 4.0}


def service():
    return sv.VellumService._cast_to(VW())[1]


def cells_of(json_text):
    """The first sheet's cells, by (row, col), numbers as floats."""
    out = {}
    for r, row in enumerate(json.loads(json_text)["sheets"][0]["rows"]):
        for c, v in enumerate(row):
            if v is not None:
                out[(r, c)] = float(v) if isinstance(v, (int, float)) and not isinstance(v, bool) else v
    return out


class StoreStressTest(unittest.TestCase):
    def test_threads_collectors_and_packing_keep_every_acknowledged_edit(self):
        run = uuid.uuid4().hex[:8]
        threads_n, steps, uids_per_thread = 8, 160, 3
        models = [dict() for _ in range(threads_n)]
        failures = []

        def work(me):
            rng = random.Random(100 + me)
            model = models[me]
            reused = VW()
            reused_owns = None  # the uid whose workbook is the reused object
            try:
                for step in range(steps):
                    uid = "py-stress-%s-%d-%d" % (run, me, rng.randrange(uids_per_thread))
                    cells = model.get(uid)
                    op = rng.randrange(10 if cells is not None else 2)
                    if op == 0:  # a new object, dropped at once
                        VW().import_excel_file(uid, io.BytesIO(DATA), CSV)
                        model[uid] = dict(BASE)
                        if reused_owns == uid:
                            reused_owns = None
                    elif op == 1:  # the reused object takes the uid, closing the one it had
                        reused.import_excel_file(uid, io.BytesIO(DATA), CSV)
                        if reused_owns not in (None, uid):
                            del model[reused_owns]
                        model[uid] = dict(BASE)
                        reused_owns = uid
                    elif op in (2, 3, 4):
                        row, col = rng.randrange(1, 6), rng.randrange(2)
                        value = float(rng.randrange(100000))
                        p = json.dumps({"row": row, "col": col, "value": value})
                        if op == 2:
                            ack = service().update_cell(p, uid)
                        elif op == 3 and reused_owns == uid:
                            ack = reused.update_cell(p, None)
                        else:
                            ack = VW().update_cell(p, uid)
                        self.assertIs(json.loads(ack)["ok"], True)
                        cells[(row, col)] = value
                        if (row, 2) in cells:  # the formula of the row (column C holds only them) follows
                            cells[(row, 2)] = sum(v for (r, c), v in cells.items()
                                                  if r == row and c < 2 and isinstance(v, float))
                    elif op == 5:  # a formula over the cells, calculated from them now
                        row = rng.randrange(1, 6)
                        ack = json.loads(VW().update_cell(
                            json.dumps({"row": row, "col": 2, "value": "=SUM(A%d:B%d)" % (row + 1, row + 1)}), uid))
                        total = sum(v for (r, c), v in cells.items() if r == row and c < 2 and isinstance(v, float))
                        if ack["value"] != total:
                            failures.append((uid, "formula", ack["value"], total))
                        cells[(row, 2)] = float(total)
                    elif op == 6:  # the JSON by uid, as a text or written to a stream
                        if rng.randrange(2):
                            text = VW().get_json_str_by_uid(uid, None)
                        else:
                            out = io.BytesIO()
                            self.assertIs(VW().json_to_stream_by_uid(out, uid, None), True)
                            text = out.getvalue().decode()
                        got = cells_of(text)
                        if got != cells:
                            failures.append((uid, "JSON by uid", got, dict(cells)))
                    elif op == 7:  # saved as xlsx by uid (into the cache) and read back
                        name = "py-stress-%s-%d.xlsx" % (run, me)
                        service().download("{}", uid, name)
                        copy = VW()
                        copy.import_excel_file(io.BytesIO(service().get_file(name).read()), sv.WeftLoadFormat.XLSX)
                        got = cells_of(copy.export_to_json())
                        if got != cells:
                            failures.append((uid, "xlsx by uid", got, dict(cells)))
                    elif op == 8:
                        gc.collect()
                    else:
                        collect_managed_garbage(1 << 18, 8)
            except Exception as e:  # reported below, in the main thread
                failures.append(("thread %d" % me, repr(e)))

        threads = [threading.Thread(target=work, args=(k,)) for k in range(threads_n)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(600)
        self.assertFalse(any(t.is_alive() for t in threads), "a worker hangs")
        gc.collect()
        collect_managed_garbage(1 << 18, 8)
        for model in models:
            for uid, cells in model.items():
                got = cells_of(VW().get_json_str_by_uid(uid, None))
                if got != cells:
                    failures.append((uid, "at the end", got, cells))
        self.assertEqual(failures, [])


if __name__ == "__main__":
    unittest.main()
