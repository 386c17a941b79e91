// The workbook's JSON form, written and read, as the browser control receives and sends it.
using System;
using System.Buffers;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Runtime.CompilerServices;
using System.Text;
using System.Text.Json;

namespace Orlask.SheetVellum.Formats
{
    /// <summary>
    /// The workbook's JSON form, as the browser control receives it and sends it back:
    /// <code>
    /// {"source":{"uid":…,"fileName":…,"format":"CSV","passwordSupplied":false},
    ///  "sheets":[{"name":"Sheet1","lazy":false,"rows":[["a",1,true,null]],"formulas":{"D3":"=SUM(B1:B2)"}}],
    ///  "images":[{"picId":"pic1","sheet":"Sheet1","row":0,"col":0,"contentType":"image/png","data":"base64"}],
    ///  (a picture that is not a drawing picture adds "role": "background", "headerFooter", "cell" or
    ///  "other"; one with an SVG beside its PNG adds "svg": base64)
    ///  "oles":[{"sheet":"Sheet1","id":1,"label":"x","data":"base64"}]}
    /// </code>
    /// Rows are 0-based and dense up to each row's last cell; null is an empty cell and ""
    /// an empty text. A sheet whose cells are few for its extent (dense rows would be mostly
    /// empty, e.g. A1 and XFD1048576 alone) carries <c>"cells":{"A1":…,"XFD1048576":…}</c>
    /// in place of "rows", so the size follows the cells present. A lazy sheet carries
    /// neither. One sheet alone (lazy loading) is <c>{"source":{…},"sheet":{…}}</c>.
    /// A sheet whose cells have number formats carries them as <c>"formats":{"A1":"yyyy-mm-dd"}</c>
    /// (the values stay numbers: a date is its serial), and a workbook counting dates from
    /// 1904 says <c>"date1904":true</c>; both are left out otherwise.
    /// </summary>
    internal static class Json
    {
        /// <summary>The most bytes a picture or embedded object may hold: the JSON carries it
        /// as base64 text, four characters for three bytes, in one .NET string, which holds at
        /// most 0x3FFFFFDF characters (the quotes around it taken off).</summary>
        internal const int MaxBinaryBytes = (0x3FFFFFDF - 2) / 4 * 3;

        public static string Workbook(WorkbookSource source, IReadOnlyList<Sheet> sheets, IReadOnlyList<WorkbookImage> images,
                                      IReadOnlyList<OleObject> oles, bool lazy, bool date1904)
        {
            long least = Least(sheets, images, oles, lazy, null, out long copies);
            ExportSize.CheckString("JSON", least, tally => Least(sheets, images, oles, lazy, tally, out _));
            if (copies > 0)
                ExportSize.Check("JSON", least, MaxWithCopies, "characters", "characters it may take where a picture is shown at several places",
                                 tally => Least(sheets, images, oles, lazy, tally, out _));
            return Build(w =>
            {
                w.WriteStartObject();
                Source(w, source);
                if (date1904) w.WriteBoolean("date1904", true);
                w.WriteStartArray("sheets");
                for (int i = 0; i < sheets.Count; i++) Sheet(w, sheets[i], lazy && i > 0);
                w.WriteEndArray();
                w.WriteStartArray("images");
                foreach (WorkbookImage img in images)
                {
                    w.WriteStartObject();
                    w.WriteString("picId", img.PicId);
                    w.WriteString("sheet", img.Sheet);
                    w.WriteNumber("row", img.Row);
                    w.WriteNumber("col", img.Col);
                    w.WriteString("contentType", img.ContentType);
                    if (img.Role != WorkbookImage.DrawingRole) w.WriteString("role", img.Role);
                    w.WriteBase64String("data", img.Data);
                    if (img.Svg != null) w.WriteBase64String("svg", img.Svg);
                    w.WriteEndObject();
                }
                w.WriteEndArray();
                w.WriteStartArray("oles");
                foreach (OleObject o in oles)
                {
                    w.WriteStartObject();
                    w.WriteString("sheet", o.Sheet);
                    w.WriteNumber("id", o.Id);
                    w.WriteString("label", o.Label);
                    w.WriteBase64String("data", o.Data);
                    w.WriteEndObject();
                }
                w.WriteEndArray();
                w.WriteEndObject();
            });
        }

        public static string OneSheet(WorkbookSource source, Sheet sheet)
        {
            ExportSize.CheckString("JSON", Least(sheet, null), tally => Least(sheet, tally));
            return Build(w =>
            {
            w.WriteStartObject();
            Source(w, source);
                w.WritePropertyName("sheet");
                Sheet(w, sheet, lazy: false);
                w.WriteEndObject();
            });
        }

        /// <summary>The most characters the JSON of a workbook showing a picture's bytes at more
        /// than one place may take: it carries them at each place, so a small file could make
        /// gigabytes of JSON (a 100 KB picture at 7,500 places is a GB), which takes several
        /// times its size in memory while it is made and handed on. Past this it is refused
        /// before anything is written, naming the picture; a JSON showing each picture once
        /// may take what a string holds, as pictures up to <see cref="MaxBinaryBytes"/> need.</summary>
        internal const long MaxWithCopies = 1_000_000_000;

        /// <summary>The characters the JSON takes at least: each text, formula and number
        /// format with its quotes, any other cell one, pictures and embedded objects as base64
        /// (see <see cref="ExportSize"/>); told to <paramref name="tally"/> when given.
        /// <paramref name="copies"/>: the characters of pictures' bytes written again at places
        /// after their first.</summary>
        private static long Least(IReadOnlyList<Sheet> sheets, IReadOnlyList<WorkbookImage> images, IReadOnlyList<OleObject> oles, bool lazy,
                                  Repeats? tally, out long copies)
        {
            long n = 0;
            copies = 0;
            for (int i = 0; i < sheets.Count; i++)
                if (!lazy || i == 0) n += Least(sheets[i], tally);
            var shown = new HashSet<byte[]>(ReferenceEqualityComparer.Instance);
            foreach (WorkbookImage img in images)
            {
                long size = ExportSize.Base64(img.Data.Length) + (img.Svg is null ? 0 : ExportSize.Base64(img.Svg.Length));
                n += size;
                if (!shown.Add(img.Data)) copies += size;
                tally?.Picture(img, size);
            }
            foreach (OleObject o in oles)
            {
                long size = ExportSize.Base64(o.Data.Length);
                n += size;
                tally?.Object(o, size);
            }
            return n;
        }

        private static long Least(Sheet sheet, Repeats? tally)
        {
            long n = 0;
            foreach (var kv in sheet.Cells)
            {
                if (kv.Value is not string s)
                {
                    n++;
                    continue;
                }
                n += s.Length + 2;
                tally?.Text(s, "text", s.Length + 2);
            }
            foreach (var (map, kind) in new[] { (sheet.Formulas, "formula"), (sheet.Formats, "number format") })
                foreach (string t in map.Values)
                {
                    n += t.Length + 2;
                    tally?.Text(t, kind, t.Length + 2);
                }
            return n;
        }

        /// <summary>Any JSON object of properties (null values kept); a value may be an object
        /// of properties again, an array (<c>object?[]</c>) of values, or one that writes itself.</summary>
        public static string Object(params (string Name, object? Value)[] props) => Build(w => Value(w, props));

        /// <summary><see cref="Object"/> written into a buffer of about its size (bytes), made once.</summary>
        public static string Object(int size, params (string Name, object? Value)[] props)
        {
            var buffer = new ArrayBufferWriter<byte>(Math.Max(256, size));
            using (var w = new Utf8JsonWriter(buffer))
                Value(w, props);
            return Encoding.UTF8.GetString(buffer.WrittenSpan);
        }

        private static string Build(Action<Utf8JsonWriter> body)
        {
            var ms = new MemoryStream();
            using (var w = new Utf8JsonWriter(ms))
                body(w);
            return Encoding.UTF8.GetString(ms.GetBuffer(), 0, (int)ms.Length);
        }

        private static void Source(Utf8JsonWriter w, WorkbookSource s)
        {
            w.WriteStartObject("source");
            w.WriteString("uid", s.Uid);
            w.WriteString("fileName", s.FileName);
            w.WriteString("format", s.Format);
            w.WriteBoolean("passwordSupplied", s.PasswordSupplied);
            w.WriteEndObject();
        }

        [MethodImpl(MethodImplOptions.AggressiveOptimization)]
        private static void Sheet(Utf8JsonWriter w, Sheet sheet, bool lazy)
        {
            w.WriteStartObject();
            w.WriteString("name", sheet.Name);
            w.WriteBoolean("lazy", lazy);
            if (!lazy && IsSparse(sheet))
            {
                w.WriteStartObject("cells");
                foreach (var kv in sheet.Cells)
                {
                    w.WritePropertyName(CellRef.ToA1(kv.Key.Row, kv.Key.Col));
                    Value(w, kv.Value);
                }
                w.WriteEndObject();
                Map(w, "formulas", sheet.Formulas);
            }
            else if (!lazy)
            {
                w.WriteStartArray("rows");
                int row = -1, col = 0;
                foreach (var kv in sheet.Cells)
                {
                    if (kv.Key.Row != row)
                    {
                        if (row >= 0) w.WriteEndArray();
                        for (int r = row + 1; r < kv.Key.Row; r++)
                        {
                            w.WriteStartArray();
                            w.WriteEndArray();
                        }
                        w.WriteStartArray();
                        row = kv.Key.Row;
                        col = 0;
                    }
                    for (; col < kv.Key.Col; col++) w.WriteNullValue();
                    Value(w, kv.Value);
                    col++;
                }
                if (row >= 0) w.WriteEndArray();
                w.WriteEndArray();
                Map(w, "formulas", sheet.Formulas);
            }
            if (!lazy && sheet.Formats.Count > 0) Map(w, "formats", sheet.Formats);
            w.WriteEndObject();
        }

        private static void Map(Utf8JsonWriter w, string name, IReadOnlyDictionary<(int Row, int Col), string> map)
        {
            w.WriteStartObject(name);
            foreach (var kv in map) w.WriteString(CellRef.ToA1(kv.Key.Row, kv.Key.Col), kv.Value);
            w.WriteEndObject();
        }

        /// <summary>True when dense rows would be mostly empty slots: more than four per cell
        /// (and more than a few thousand in all).</summary>
        internal static bool IsSparse(Sheet sheet)
        {
            long limit = 4L * sheet.Cells.Count + 4096, slots = 0;
            int row = -1, lastCol = -1;
            foreach (var key in sheet.Cells.Keys)
            {
                if (key.Row != row)
                {
                    slots += lastCol + 1 + (key.Row - row);
                    row = key.Row;
                }
                lastCol = key.Col;
                if (slots + lastCol > limit) return true;
            }
            return false;
        }

        /// <summary>Writes a value as <see cref="Object"/> does; a value that writes itself
        /// (<c>Action&lt;Utf8JsonWriter&gt;</c>) is asked to.</summary>
        internal static void Value(Utf8JsonWriter w, object? v)
        {
            switch (v)
            {
                case null:
                    w.WriteNullValue();
                    break;
                case string s:
                    w.WriteStringValue(s);
                    break;
                case bool b:
                    w.WriteBooleanValue(b);
                    break;
                case CellError e:
                    // An error shows as its code, as a text does: the browser tells them apart by neither.
                    w.WriteStringValue(e.Code);
                    break;
                case double d when double.IsFinite(d):
                    w.WriteNumberValue(d);
                    break;
                case double:
                    w.WriteStringValue("#NUM!");
                    break;
                case int i:
                    w.WriteNumberValue(i);
                    break;
                case (string Name, object? Value)[] props:
                    w.WriteStartObject();
                    foreach (var (name, value) in props)
                    {
                        w.WritePropertyName(name);
                        Value(w, value);
                    }
                    w.WriteEndObject();
                    break;
                case object?[] items:
                    w.WriteStartArray();
                    foreach (object? item in items) Value(w, item);
                    w.WriteEndArray();
                    break;
                case Action<Utf8JsonWriter> write:
                    write(w);
                    break;
                default:
                    w.WriteStringValue(Convert.ToString(v, CultureInfo.InvariantCulture));
                    break;
            }
        }

        // ---- reading ------------------------------------------------------------------------

        /// <summary>Parses the workbook JSON. A missing "source" gives none; sheets are
        /// required. Schema violations raise JsonException, as malformed JSON does.</summary>
        public static WorkbookData Read(string json)
        {
            if (json is null) throw new ArgumentNullException(nameof(json));
            using JsonDocument doc = JsonDocument.Parse(json);
            JsonElement root = doc.RootElement;
            if (root.ValueKind != JsonValueKind.Object) throw new JsonException("The workbook JSON must be an object.");
            var data = new WorkbookData();
            if (root.TryGetProperty("source", out JsonElement src) && src.ValueKind == JsonValueKind.Object)
            {
                data.Source = new WorkbookSource
                {
                    Uid = OptString(src, "uid"),
                    FileName = OptString(src, "fileName"),
                    Format = OptString(src, "format") ?? "JSON",
                    PasswordSupplied = src.TryGetProperty("passwordSupplied", out JsonElement p) && p.ValueKind == JsonValueKind.True,
                };
            }
            if (root.TryGetProperty("date1904", out JsonElement d1904) && d1904.ValueKind is JsonValueKind.True or JsonValueKind.False)
                data.Date1904 = d1904.ValueKind == JsonValueKind.True;
            if (!root.TryGetProperty("sheets", out JsonElement sheets) || sheets.ValueKind != JsonValueKind.Array)
                throw new JsonException("The workbook JSON has no \"sheets\" array.");
            foreach (JsonElement s in sheets.EnumerateArray())
                data.Sheets.Add(ReadSheet(s));
            if (root.TryGetProperty("images", out JsonElement imgs) && imgs.ValueKind == JsonValueKind.Array)
                foreach (JsonElement i in imgs.EnumerateArray())
                    data.Images.Add(new WorkbookImage(ReqString(i, "picId"), Bytes(i), OptString(i, "sheet"),
                                                      OptInt(i, "row"), OptInt(i, "col"), OptString(i, "contentType"))
                    {
                        Role = OptString(i, "role") ?? WorkbookImage.DrawingRole,
                        Svg = i.TryGetProperty("svg", out JsonElement svg) && svg.ValueKind != JsonValueKind.Null ? Bytes(i, "svg") : null,
                    });
            if (root.TryGetProperty("oles", out JsonElement oles) && oles.ValueKind == JsonValueKind.Array)
                foreach (JsonElement o in oles.EnumerateArray())
                    data.Oles.Add(new OleObject(ReqString(o, "sheet"), OptInt(o, "id"), OptString(o, "label"), Bytes(o)));
            return data;
        }

        public static Sheet ReadSheet(JsonElement s)
        {
            if (s.ValueKind != JsonValueKind.Object) throw new JsonException("A sheet must be an object.");
            var sheet = new Sheet(ReqString(s, "name"));
            if (s.TryGetProperty("rows", out JsonElement rows) && rows.ValueKind != JsonValueKind.Null)
            {
                if (rows.ValueKind != JsonValueKind.Array) throw new JsonException($"\"rows\" of sheet '{Formulas.Head(sheet.Name)}' must be an array.");
                int r = 0;
                foreach (JsonElement row in rows.EnumerateArray())
                {
                    if (row.ValueKind != JsonValueKind.Array) throw new JsonException($"Row {r} of sheet '{Formulas.Head(sheet.Name)}' must be an array.");
                    int c = 0;
                    foreach (JsonElement cell in row.EnumerateArray())
                    {
                        object? v = Scalar(cell, $"cell {CellRef.ToA1(r, c)} of sheet '{Formulas.Head(sheet.Name)}'");
                        if (v != null) sheet.SetCell(r, c, v);
                        c++;
                    }
                    r++;
                }
            }
            if (s.TryGetProperty("cells", out JsonElement cells) && cells.ValueKind != JsonValueKind.Null)
            {
                if (cells.ValueKind != JsonValueKind.Object) throw new JsonException($"\"cells\" of sheet '{Formulas.Head(sheet.Name)}' must be an object.");
                foreach (JsonProperty c in cells.EnumerateObject())
                {
                    if (!CellRef.TryParse(c.Name, out int cr, out int cc)) throw new JsonException($"'{Formulas.Head(c.Name)}' is not a cell reference.");
                    object? v = Scalar(c.Value, $"cell {c.Name} of sheet '{Formulas.Head(sheet.Name)}'");
                    if (v != null) sheet.SetCell(cr, cc, v);
                }
            }
            ReadMap(s, "formulas", sheet.SetFormula);
            ReadMap(s, "formats", sheet.SetFormat);
            return sheet;
        }

        /// <summary>A map of texts by A1 reference ("formulas", "formats"), each set on its cell.</summary>
        private static void ReadMap(JsonElement s, string name, Action<int, int, string?> set)
        {
            if (!s.TryGetProperty(name, out JsonElement map) || map.ValueKind != JsonValueKind.Object) return;
            foreach (JsonProperty p in map.EnumerateObject())
            {
                if (!CellRef.TryParse(p.Name, out int r, out int c)) throw new JsonException($"'{Formulas.Head(p.Name)}' is not a cell reference.");
                if (p.Value.ValueKind is not (JsonValueKind.String or JsonValueKind.Null))
                    throw new JsonException($"The \"{name}\" entry of {Formulas.Head(p.Name)} must be a string.");
                set(r, c, p.Value.GetString());
            }
        }

        /// <summary>A JSON scalar as a cell value: string, number (double), bool or null.</summary>
        public static object? Scalar(JsonElement e, string what) => e.ValueKind switch
        {
            JsonValueKind.Null => null,
            JsonValueKind.String => e.GetString(),
            JsonValueKind.Number => e.GetDouble(),
            JsonValueKind.True => true,
            JsonValueKind.False => false,
            _ => throw new JsonException($"The {what} must be a string, number, boolean or null."),
        };

        public static string? OptString(JsonElement e, string name)
        {
            if (!e.TryGetProperty(name, out JsonElement v) || v.ValueKind == JsonValueKind.Null) return null;
            if (v.ValueKind != JsonValueKind.String) throw new JsonException($"\"{name}\" must be a string.");
            return v.GetString();
        }

        public static string ReqString(JsonElement e, string name) =>
            OptString(e, name) ?? throw new JsonException($"\"{name}\" is required.");

        public static int OptInt(JsonElement e, string name)
        {
            if (!e.TryGetProperty(name, out JsonElement v) || v.ValueKind == JsonValueKind.Null) return 0;
            if (v.ValueKind != JsonValueKind.Number || !v.TryGetInt32(out int i)) throw new JsonException($"\"{name}\" must be an integer.");
            return i;
        }

        private static byte[] Bytes(JsonElement e, string name = "data")
        {
            if (!e.TryGetProperty(name, out JsonElement d) || d.ValueKind != JsonValueKind.String)
                throw new JsonException($"\"{name}\" (base64) is required.");
            try
            {
                return d.GetBytesFromBase64();
            }
            catch (FormatException ex)
            {
                throw new JsonException($"\"{name}\" is not valid base64.", ex);
            }
        }
    }
}
