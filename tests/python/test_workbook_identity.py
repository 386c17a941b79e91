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
from generated_support import collect_managed_garbage, run_child, write_temp
from support import LONE_SURROGATES, kept_text_refusal

VW = sv.VellumWorkbook
DATA = b"a,b\n1,2\n3,4\n"


def exported(wb):
    return json.loads(wb.export_to_json())


def uid_of(wb):
    return exported(wb)["source"]["uid"]


def rows(wb):
    return exported(wb)["sheets"][0]["rows"]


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

    def test_a_uid_holding_a_lone_surrogate_is_refused_by_every_method(self):
        # .NET would keep such a uid but give it back as another (U+FFFD in the JSON), so it
        # is refused where it is given, before any managed call (none is journaled).
        out = run_child(UID_CALLS % (write_temp(self, ".csv", DATA), DATA, LONE_SURROGATES))
        self.assertEqual(len(set(c[0] for c in out["calls"])), 45)
        for what, uid, result, lines in out["calls"]:
            with self.subTest(what, uid=uid):
                self.assertEqual((result, lines), (["ValueError", kept_text_refusal(uid, "the uid")], []))
        self.assertIs(out["unchanged"], True)
        # Any other text is a uid as given, characters beyond the BMP included.
        wb = VW()
        for uid in ("\U0001F600 \u03a9", "caf\xe9"):
            wb.import_excel_file(uid, io.BytesIO(DATA), sv.WeftLoadFormat.CSV)
            self.assertEqual(uid_of(wb), uid)
            self.assertEqual(json.loads(VW().get_json_str_by_uid(uid, None))["source"]["uid"], uid)

    @staticmethod
    def load(wb, path, n):
        if n % 2:
            wb.import_excel_file(io.BytesIO(DATA), sv.WeftLoadFormat.CSV)
        else:
            wb.import_excel_file(path)
        return wb


# Every method taking a uid, each given every uid of a list, in a child whose managed calls
# are journaled: out["calls"] = [[what, uid, outcome, journal lines], ...].
UID_CALLS = r"""
path, data, uids = %r, %r, %r
VW = sv.VellumWorkbook
csv = sv.WeftLoadFormat.CSV
wb = VW()
wb.import_excel_file("kept", io.BytesIO(data), csv)
before = wb.export_to_json()
calls = [
    ("import_excel_file path", lambda u: wb.import_excel_file(u, path)),
    ("import_excel_file path password", lambda u: wb.import_excel_file(u, path, "pw")),
    ("import_excel_file stream", lambda u: wb.import_excel_file(u, io.BytesIO(data), csv)),
    ("import_excel_file stream password", lambda u: wb.import_excel_file(u, io.BytesIO(data), csv, "pw")),
    ("import_excel_file by keyword", lambda u: wb.import_excel_file(file_name=path, uid=u)),
    ("json_to_stream_by_uid", lambda u: wb.json_to_stream_by_uid(io.BytesIO(), u, None)),
    ("lazy_loading_stream", lambda u: wb.lazy_loading_stream(io.BytesIO(), u, "Sheet1")),
    ("get_json_str_by_uid", lambda u: wb.get_json_str_by_uid(u, None)),
    ("lazy_loading_json_str", lambda u: wb.lazy_loading_json_str(u, "Sheet1")),
    ("merge_excel_file_from_json", lambda u: wb.merge_excel_file_from_json(u, "{}")),
    ("save_to_cache_with_file_name", lambda u: wb.save_to_cache_with_file_name(u, "f.xlsx", None)),
    ("get_image_stream", lambda u: VW.get_image_stream(u, "pic1")),
    ("get_ole", lambda u: wb.get_ole(u, "Sheet1", 1, [None])),
    ("check_in_cache_for_collaborative", lambda u: wb.check_in_cache_for_collaborative(u)),
    ("update_cell", lambda u: wb.update_cell('{"cell": "A2", "value": 1}', u)),
    ("insert_image", lambda u: wb.insert_image(u, "{}", None, "data:,x")),
    ("copy_image_or_shape", lambda u: wb.copy_image_or_shape(u, "pic1")),
    ("get_image_url", lambda u: VW.get_image_url(u, "pic1", "/")),
]
cache, monitor = VW.cache_imp, VW.update_monitor
calls += [
    ("cache.save_stream", lambda u: cache.save_stream(io.BytesIO(b"x"), u)),
    ("cache.load_stream", lambda u: cache.load_stream(u)),
    ("cache.is_existed", lambda u: cache.is_existed(u)),
    ("cache.get_file_url", lambda u: cache.get_file_url(u)),
    ("monitor.after_update", lambda u: monitor.after_update("op", u, [])),
]
svc = sv.VellumService._cast_to(wb)[1]
for s in (svc, sv.IVellumService._cast_to(svc)[1]):
    kind = type(s).__name__ + "."
    calls += [
        (kind + "check_in_cache_for_collaborative", lambda u, s=s: s.check_in_cache_for_collaborative(u)),
        (kind + "update_cell", lambda u, s=s: s.update_cell('{"cell": "A2", "value": 1}', u)),
        (kind + "detail_stream_json_with_uid", lambda u, s=s: s.detail_stream_json_with_uid(io.BytesIO(), path, u)),
        (kind + "lazy_loading_stream_json", lambda u, s=s: s.lazy_loading_stream_json(io.BytesIO(), "Sheet1", u)),
        (kind + "add_image_by_url", lambda u, s=s: s.add_image_by_url("{}", u, "data:,x")),
        (kind + "copy_image", lambda u, s=s: s.copy_image("pic1", u)),
        (kind + "load", lambda u, s=s: s.load(u, path)),
        (kind + "image", lambda u, s=s: s.image(u, "pic1")),
        (kind + "ole", lambda u, s=s: s.ole(u, "Sheet1", 1, [None])),
        (kind + "image_url", lambda u, s=s: s.image_url("/", "pic1", u)),
        (kind + "download", lambda u, s=s: s.download("{}", u, "f.csv")),
    ]
out["calls"] = []
journal.since()
for what, call in calls:
    for uid in uids:
        result = outcome(call, uid)
        out["calls"].append([what, uid, result, journal.since()])
out["unchanged"] = wb.export_to_json() == before
"""


if __name__ == "__main__":
    unittest.main()
