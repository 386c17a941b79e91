"""Which workbook a uid names: two workbooks loaded from the same bytes or the same path get
uids of their own (what they were loaded from and a number of this process), so an update a
workbook is given its own uid for lands in that workbook only, also with threads importing
and editing side by side; another workbook is reached only by naming its uid. A uid keeps
naming its workbook after the Python object is dropped and the collector has run, and a
service made from a workbook reaches that workbook for its uid in every method."""
import gc
import hashlib
import io
import json
import threading
import unittest

import orlask.sheetvellum as sv
from generated_support import write_temp

VW = sv.VellumWorkbook
DATA = b"a,b\n1,2\n3,4\n"


def exported(wb):
    return json.loads(wb.export_to_json())


def uid_of(wb):
    return exported(wb)["source"]["uid"]


def rows(wb):
    return exported(wb)["sheets"][0]["rows"]


def collect_managed_garbage():
    """Large managed garbage, so that the runtime's collector runs, full collections included."""
    wb = VW()
    wb.import_excel_file_from_json(json.dumps({"sheets": [{"name": "S", "rows": [["x" * (1 << 20)]]}]}))
    for _ in range(150):
        wb.export_to_json()


class WorkbookIdentityTest(unittest.TestCase):
    def test_an_update_by_its_own_uid_edits_that_workbook_only(self):
        path = write_temp(self, ".csv", DATA)
        loads = [("stream", lambda wb: wb.import_excel_file(io.BytesIO(DATA), sv.WeftLoadFormat.CSV),
                  "stream-" + hashlib.sha256(DATA).hexdigest()[:32]),
                 ("path", lambda wb: wb.import_excel_file(path), VW.get_uid_for_file(path))]
        for name, load, basis in loads:
            with self.subTest(name):
                a, b = VW(), VW()
                load(a)
                load(b)
                uid = uid_of(a)
                self.assertRegex(uid, "^%s-[0-9]+$" % basis)
                self.assertNotEqual(uid, uid_of(b))
                ack = json.loads(a.update_cell('{"cell": "A2", "value": 999}', uid))
                self.assertEqual((ack["ok"], ack["uid"], ack["cell"]), (True, uid, "A2"))
                self.assertEqual((rows(a)[1][0], rows(b)[1][0]), (999, 1))
                # B edits A when it names A's uid, as any caller may.
                b.update_cell('{"cell": "B2", "value": 5}', uid)
                self.assertEqual((rows(a)[1][1], rows(b)[1][1]), (5, 2))
                self.assertEqual(json.loads(b.get_json_str_by_uid(uid, None))["sheets"][0]["rows"], rows(a))

    def test_a_uid_given_to_two_workbooks_names_each_for_itself(self):
        a, b = VW(), VW()
        for wb in (a, b):
            wb.import_excel_file("given", io.BytesIO(DATA), sv.WeftLoadFormat.CSV)
        a.update_cell('{"cell": "A2", "value": 7}', "given")
        self.assertEqual((rows(a)[1][0], rows(b)[1][0]), (7, 1))
        # Any other workbook finds the one that took the uid last.
        VW().update_cell('{"cell": "A3", "value": 8}', "given")
        self.assertEqual((rows(a)[2][0], rows(b)[2][0]), (3, 8))

    def test_threads_importing_and_editing_see_only_their_own_workbooks(self):
        path = write_temp(self, ".csv", DATA)
        fresh = rows(self.load(VW(), path, 0))
        differing, errors = [], []

        def work(k):
            try:
                for i in range(50):
                    wb = self.load(VW(), path, i + k)
                    if rows(wb) != fresh:
                        differing.append(("import", k, i, rows(wb)))
                    value = 1000 * k + i
                    wb.update_cell('{"cell": "A2", "value": %d}' % value, uid_of(wb))
                    if rows(wb)[1][0] != value:
                        differing.append(("update", k, i, rows(wb)))
            except Exception as e:  # reported below, in the main thread
                errors.append(e)

        threads = [threading.Thread(target=work, args=(k,)) for k in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(600)
        self.assertFalse(any(t.is_alive() for t in threads), "a worker hangs")
        self.assertEqual(errors, [])
        self.assertEqual(differing, [])

    def test_a_uid_keeps_naming_its_workbook_after_the_object_is_dropped(self):
        uid = uid_of(self.load(VW(), write_temp(self, ".csv", DATA), 1))  # the object is dropped here
        gc.collect()
        svc = sv.VellumService._cast_to(VW())[1]
        self.assertIs(json.loads(svc.update_cell('{"cell": "A2", "value": 999}', uid))["ok"], True)
        collect_managed_garbage()
        # The acknowledged edit is there, and the uid still takes updates.
        self.assertEqual(json.loads(VW().get_json_str_by_uid(uid, None))["sheets"][0]["rows"][1], [999, 2])
        self.assertIs(json.loads(svc.update_cell('{"cell": "B2", "value": 5}', uid))["ok"], True)
        self.assertEqual(json.loads(VW().get_json_str_by_uid(uid, None))["sheets"][0]["rows"][1], [999, 5])

    def test_a_service_reaches_its_own_workbook_for_its_uid_in_every_method(self):
        home, other = VW(), VW()
        for wb, first in ((home, "home"), (other, "other")):
            wb.import_excel_file("shared-uid", io.BytesIO(b"who\n%s\n" % first.encode()), sv.WeftLoadFormat.CSV)
        svc = sv.VellumService._cast_to(home)[1]
        pic = json.loads(svc.add_image_by_url("{}", "shared-uid", "data:,home picture"))["picId"]
        svc.update_cell('{"cell": "B2", "value": 1}', "shared-uid")

        def streamed(call, *args):
            out = io.BytesIO()
            call(out, *args)
            return json.loads(out.getvalue().decode())

        seen = {
            "update_cell": rows(home)[1],
            "detail_stream_json_with_uid": streamed(svc.detail_stream_json_with_uid, "x.csv", "shared-uid")[
                "sheets"][0]["rows"][1],
            "lazy_loading_stream_json": streamed(svc.lazy_loading_stream_json, "Sheet1", "shared-uid")[
                "sheet"]["rows"][1],
            "image": svc.image("shared-uid", pic).read().decode(),
            "check_in_cache_for_collaborative": svc.check_in_cache_for_collaborative("shared-uid"),
        }
        self.assertEqual(seen, {"update_cell": ["home", 1], "detail_stream_json_with_uid": ["home", 1],
                                "lazy_loading_stream_json": ["home", 1], "image": "home picture",
                                "check_in_cache_for_collaborative": True})
        self.assertEqual(rows(other), [["who"], ["other"]])

    @staticmethod
    def load(wb, path, n):
        if n % 2:
            wb.import_excel_file(io.BytesIO(DATA), sv.WeftLoadFormat.CSV)
        else:
            wb.import_excel_file(path)
        return wb


if __name__ == "__main__":
    unittest.main()
