// Number format codes: built-in ids, dates and times, and the text a format gives a value.
using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Globalization;
using System.Linq;
using System.Text;

namespace Orlask.SheetVellum
{
    /// <summary>
    /// Number format codes as spreadsheets store them: the built-in ids of an xlsx styles
    /// part, whether a code shows a date or time, and the text a date or time format gives a
    /// serial (1900 system with its phantom 29 February 1900, or 1904 system), and the text
    /// of a value under the en-US currency and accounting codes. Other formats (decimals,
    /// percent, ...) are kept as codes; their values show as plain numbers.
    /// </summary>
    public static class NumberFormats
    {
        // The built-in ids that are not locale-dependent, as every application reads them.
        // 14 and 22 are the locale's short date (and time); without a locale they are ISO dates.
        private static readonly Dictionary<int, string> Builtin = new Dictionary<int, string>
        {
            [1] = "0", [2] = "0.00", [3] = "#,##0", [4] = "#,##0.00", [9] = "0%", [10] = "0.00%",
            [11] = "0.00E+00", [12] = "# ?/?", [13] = "# ??/??",
            [14] = "yyyy-mm-dd", [15] = "d-mmm-yy", [16] = "d-mmm", [17] = "mmm-yy", [18] = "h:mm AM/PM",
            [19] = "h:mm:ss AM/PM", [20] = "h:mm", [21] = "h:mm:ss", [22] = "yyyy-mm-dd h:mm",
            [37] = "#,##0 ;(#,##0)", [38] = "#,##0 ;[Red](#,##0)", [39] = "#,##0.00;(#,##0.00)",
            [40] = "#,##0.00;[Red](#,##0.00)", [45] = "mm:ss", [46] = "[h]:mm:ss", [47] = "mmss.0",
            [48] = "##0.0E+0", [49] = "@",
        };

        // Built-in ids whose code depends on the locale, with the codes they are shown by here:
        // currency and accounting as en-US has them, and the East Asian dates as plain ISO
        // dates (32 and 33, a time in every East Asian locale, as times). A code given
        // without an id is never taken for one of these: it is written as the code itself.
        private static readonly Dictionary<int, string> LocaleBuiltin = EastAsianDates(new Dictionary<int, string>
        {
            [5] = "\"$\"#,##0_);(\"$\"#,##0)", [6] = "\"$\"#,##0_);[Red](\"$\"#,##0)",
            [7] = "\"$\"#,##0.00_);(\"$\"#,##0.00)", [8] = "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)",
            [41] = "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
            [42] = "_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)",
            [43] = "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",
            [44] = "_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)",
        });

        // Currency and accounting codes (5-8, 41-44): rendered section by section in html and pdf.
        private static readonly HashSet<string> Sectioned = new HashSet<string>(
            new[] { 5, 6, 7, 8, 41, 42, 43, 44 }.Select(id => LocaleBuiltin[id]), StringComparer.Ordinal);

        private static Dictionary<int, string> EastAsianDates(Dictionary<int, string> codes)
        {
            for (int id = 27; id <= 58; id = id == 36 ? 50 : id + 1)
                codes[id] = id == 32 ? "h:mm" : id == 33 ? "h:mm:ss" : "yyyy-mm-dd";
            return codes;
        }

        private static readonly Dictionary<string, int> BuiltinIds = Reverse();

        private static Dictionary<string, int> Reverse()
        {
            var ids = new Dictionary<string, int>(StringComparer.Ordinal);
            foreach (var kv in Builtin) ids[kv.Value] = kv.Key;
            return ids;
        }

        /// <summary>Ids below this one are built-in formats; a file's own codes are numbered from it.</summary>
        public const int FirstCustomId = 164;

        /// <summary>The code a built-in format id is shown by; null for General (0) and ids
        /// without a known code (shown as General, still saved as their id).</summary>
        public static string? BuiltinCode(int id) =>
            Builtin.TryGetValue(id, out string? code) || LocaleBuiltin.TryGetValue(id, out code) ? code : null;

        /// <summary>The built-in id a code given without an id is saved as, or -1 when it needs
        /// its own numFmt entry (locale-dependent ids are never chosen).</summary>
        public static int BuiltinId(string code) => BuiltinIds.TryGetValue(code, out int id) ? id : -1;

        public static bool IsDate(string code) => Parse(code) != null;

        /// <summary>The text a value shows under a format: a currency or accounting code by
        /// its sections; a date or time format renders the serial; any other format, a
        /// negative serial or one past 9999-12-31 gives the number.</summary>
        public static string Text(double serial, string code, bool date1904)
        {
            if (Sectioned.Contains(code)) return SectionedNumber(serial, code);
            Token[]? tokens = Parse(code);
            if (tokens is null || !(serial >= 0) || serial >= 2958466) return CellValues.Text(serial);
            return Render(serial, tokens, date1904);
        }

        /// <summary>The text a text value shows under a format: through the fourth (text)
        /// section of a currency or accounting code, else as it is.</summary>
        public static string Text(string text, string code)
        {
            if (!Sectioned.Contains(code)) return text;
            List<string> sections = Sections(code);
            return sections.Count >= 4 ? Layout(sections[3], 0m, text) : text;
        }

        /// <summary>A number under a sectioned code: the first section for positive values,
        /// the second (without a sign) for negative ones, the third for zero; a value outside
        /// the decimal range gives the number.</summary>
        private static string SectionedNumber(double value, string code)
        {
            if (!(Math.Abs(value) < 7.9e28)) return CellValues.Text(value);
            List<string> sections = Sections(code);
            string section = sections[0], sign = "";
            if (value < 0)
            {
                if (sections.Count > 1) section = sections[1];
                else sign = "-";
            }
            else if (value == 0 && sections.Count > 2) section = sections[2];
            // The double to decimal conversion keeps 15 significant digits, as spreadsheets show.
            return sign + Layout(section, (decimal)Math.Abs(value), null);
        }

        /// <summary>A code's sections: split at ';' outside quotes and escapes.</summary>
        private static List<string> Sections(string code)
        {
            var sections = new List<string>();
            int start = 0;
            bool quoted = false;
            for (int i = 0; i < code.Length; i++)
            {
                char c = code[i];
                if (c == '"') quoted = !quoted;
                else if (quoted) continue;
                else if (c == '\\' || c == '_' || c == '*') i++;
                else if (c == ';')
                {
                    sections.Add(code.Substring(start, i - start));
                    start = i + 1;
                }
            }
            sections.Add(code.Substring(start));
            return sections;
        }

        /// <summary>One section laid out as text: quoted and escaped literals as they stand,
        /// _x as one space (the room x takes), a * fill as its character once, [colours]
        /// left out, @ as the text, and a run of digit placeholders as the number.</summary>
        private static string Layout(string section, decimal value, string? text)
        {
            var sb = new StringBuilder();
            for (int i = 0; i < section.Length; i++)
            {
                char c = section[i];
                switch (c)
                {
                    case '"':
                        int end = section.IndexOf('"', i + 1);
                        if (end < 0) end = section.Length;
                        sb.Append(section, i + 1, end - i - 1);
                        i = end;
                        break;
                    case '\\' or '*':
                        if (i + 1 < section.Length) sb.Append(section[++i]);
                        break;
                    case '_':
                        if (i + 1 < section.Length) sb.Append(' ');
                        i++;
                        break;
                    case '[':
                        int close = section.IndexOf(']', i + 1);
                        i = close < 0 ? section.Length : close;
                        break;
                    case '@':
                        sb.Append(text);
                        break;
                    case '#' or '0' or '?' when text is null:
                        int run = i;
                        while (run < section.Length && "#0?,.".IndexOf(section[run]) >= 0) run++;
                        sb.Append(Digits(section.Substring(i, run - i), value));
                        i = run - 1;
                        break;
                    default:
                        sb.Append(c);
                        break;
                }
            }
            return sb.ToString();
        }

        /// <summary>A non-negative value under a run of placeholders such as #,##0.00 or ??:
        /// rounded half away from zero to the decimals the run has; missing integer digits
        /// show as 0 for '0', a space for '?' and nothing for '#'; a ',' groups thousands.</summary>
        private static string Digits(string pattern, decimal value)
        {
            int dot = pattern.IndexOf('.');
            string whole = (dot < 0 ? pattern : pattern.Substring(0, dot)).Replace(",", "");
            string decimals = dot < 0 ? "" : pattern.Substring(dot + 1).Replace(",", "");
            bool grouped = pattern.IndexOf(',') >= 0 && (dot < 0 || pattern.IndexOf(',') < dot);
            decimal rounded = Math.Round(value, decimals.Length, MidpointRounding.AwayFromZero);
            string digits = rounded.ToString("F" + decimals.Length.ToString(CultureInfo.InvariantCulture), CultureInfo.InvariantCulture);
            int point = digits.IndexOf('.');
            string intDigits = point < 0 ? digits : digits.Substring(0, point);
            if (intDigits == "0") intDigits = "";
            if (grouped)
                for (int k = intDigits.Length - 3; k > 0; k -= 3) intDigits = intDigits.Insert(k, ",");

            var sb = new StringBuilder();
            int digitCount = intDigits.Replace(",", "").Length;
            for (int k = 0; k < whole.Length - digitCount; k++)
                sb.Append(whole[k] switch { '0' => "0", '?' => " ", _ => "" });
            sb.Append(intDigits);
            if (dot < 0) return sb.ToString();
            char[] fraction = (point < 0 ? "" : digits.Substring(point + 1)).ToCharArray();
            int keep = fraction.Length;
            for (int k = fraction.Length - 1; k >= 0 && fraction[k] == '0' && decimals[k] != '0'; k--)
            {
                if (decimals[k] == '?') fraction[k] = ' ';
                else keep = k;
            }
            return sb.Append('.').Append(fraction, 0, keep).ToString();
        }

        private enum Kind { Literal, Year, Month, Day, Hour, Minute, Second, Fraction, AmPm, ElapsedHours, ElapsedMinutes, ElapsedSeconds }

        private readonly record struct Token(Kind Kind, int Width, string Text = "");

        private static readonly ConcurrentDictionary<string, Token[]?> Parsed = new ConcurrentDictionary<string, Token[]?>(StringComparer.Ordinal);

        /// <summary>The tokens of the first section of a code when it shows a date or time, else null.</summary>
        private static Token[]? Parse(string code)
        {
            if (Parsed.TryGetValue(code, out Token[]? known)) return known;
            Token[]? tokens = Tokenize(code);
            if (Parsed.Count < 4096) Parsed.TryAdd(code, tokens);
            return tokens;
        }

        private static Token[]? Tokenize(string code)
        {
            if (code.Contains("General", StringComparison.OrdinalIgnoreCase)) return null;
            var tokens = new List<Token>();
            bool dated = false;
            for (int i = 0; i < code.Length; i++)
            {
                char c = code[i];
                char l = char.ToLowerInvariant(c);
                if (c == ';') break;
                switch (l)
                {
                    case '"':
                        int end = code.IndexOf('"', i + 1);
                        if (end < 0) end = code.Length;
                        tokens.Add(new Token(Kind.Literal, 0, code.Substring(i + 1, end - i - 1)));
                        i = end;
                        continue;
                    case '\\':
                        if (i + 1 < code.Length) tokens.Add(new Token(Kind.Literal, 0, code[++i].ToString()));
                        continue;
                    case '_':
                        i++;
                        tokens.Add(new Token(Kind.Literal, 0, " "));
                        continue;
                    case '*':
                        i++;
                        continue;
                    case '[':
                        int close = code.IndexOf(']', i + 1);
                        if (close < 0) close = code.Length;
                        string inner = code.Substring(i + 1, close - i - 1).ToLowerInvariant();
                        Kind? elapsed = inner.Length == 0 ? null
                            : inner.Trim('h').Length == 0 ? Kind.ElapsedHours
                            : inner.Trim('m').Length == 0 ? Kind.ElapsedMinutes
                            : inner.Trim('s').Length == 0 ? Kind.ElapsedSeconds : null;
                        if (elapsed != null)
                        {
                            tokens.Add(new Token(elapsed.Value, inner.Length));
                            dated = true;
                        }
                        i = close;
                        continue;
                    case 'e' when i + 1 < code.Length && (code[i + 1] == '+' || code[i + 1] == '-'):
                        return null;   // scientific notation
                    case 'y' or 'e' or 'm' or 'd' or 'h' or 's':
                        int run = 1;
                        while (i + run < code.Length && char.ToLowerInvariant(code[i + run]) == l) run++;
                        Kind kind = l switch { 'y' or 'e' => Kind.Year, 'm' => Kind.Month, 'd' => Kind.Day, 'h' => Kind.Hour, _ => Kind.Second };
                        tokens.Add(new Token(kind, l == 'e' ? 4 : run));
                        dated = true;
                        i += run - 1;
                        continue;
                    case 'a':
                        if (string.Compare(code, i, "AM/PM", 0, 5, StringComparison.OrdinalIgnoreCase) == 0)
                        {
                            tokens.Add(new Token(Kind.AmPm, 5, c == 'a' ? "am" : "AM"));
                            i += 4;
                            continue;
                        }
                        if (string.Compare(code, i, "A/P", 0, 3, StringComparison.OrdinalIgnoreCase) == 0)
                        {
                            tokens.Add(new Token(Kind.AmPm, 3, c == 'a' ? "a" : "A"));
                            i += 2;
                            continue;
                        }
                        break;
                    case '.' when i + 1 < code.Length && code[i + 1] == '0' && tokens.Count > 0 &&
                                  (tokens[^1].Kind == Kind.Second || tokens[^1].Kind == Kind.ElapsedSeconds):
                        int digits = 0;
                        while (i + 1 + digits < code.Length && code[i + 1 + digits] == '0') digits++;
                        tokens.Add(new Token(Kind.Fraction, Math.Min(digits, 3)));
                        i += digits;
                        continue;
                    case 'g' or 'b' or '@':
                        continue;
                }
                tokens.Add(new Token(Kind.Literal, 0, c.ToString()));
            }
            if (!dated) return null;
            // m and mm are minutes after an hour or before a second, months otherwise.
            for (int i = 0; i < tokens.Count; i++)
            {
                if (tokens[i].Kind != Kind.Month || tokens[i].Width > 2) continue;
                Kind? before = Neighbour(tokens, i, -1), after = Neighbour(tokens, i, 1);
                if (before is Kind.Hour or Kind.ElapsedHours || after is Kind.Second or Kind.ElapsedSeconds)
                    tokens[i] = new Token(Kind.Minute, tokens[i].Width);
            }
            return tokens.ToArray();
        }

        private static Kind? Neighbour(List<Token> tokens, int i, int step)
        {
            for (int k = i + step; k >= 0 && k < tokens.Count; k += step)
                if (tokens[k].Kind != Kind.Literal) return tokens[k].Kind;
            return null;
        }

        private static string Render(double serial, Token[] tokens, bool date1904)
        {
            int digits = 0;
            bool twelveHour = false;
            foreach (Token t in tokens)
            {
                if (t.Kind == Kind.Fraction) digits = Math.Max(digits, t.Width);
                if (t.Kind == Kind.AmPm) twelveHour = true;
            }
            long scale = digits switch { 0 => 1, 1 => 10, 2 => 100, _ => 1000 };
            long units = (long)Math.Round(serial * 86400 * scale, MidpointRounding.AwayFromZero);
            long totalSeconds = units / scale, fraction = units % scale;
            long day = totalSeconds / 86400;
            int secondOfDay = (int)(totalSeconds % 86400);
            int hour = secondOfDay / 3600, minute = secondOfDay / 60 % 60, second = secondOfDay % 60;
            (int year, int month, int dayOfMonth, DayOfWeek weekday) = Calendar(day, date1904);
            if (year > 9999) return CellValues.Text(serial);

            DateTimeFormatInfo names = CultureInfo.InvariantCulture.DateTimeFormat;
            var sb = new StringBuilder();
            foreach (Token t in tokens)
            {
                switch (t.Kind)
                {
                    case Kind.Literal:
                        sb.Append(t.Text);
                        break;
                    case Kind.Year:
                        sb.Append(t.Width <= 2 ? (year % 100).ToString("00", CultureInfo.InvariantCulture) : year.ToString("0000", CultureInfo.InvariantCulture));
                        break;
                    case Kind.Month:
                        sb.Append(t.Width switch
                        {
                            1 => month.ToString(CultureInfo.InvariantCulture),
                            2 => month.ToString("00", CultureInfo.InvariantCulture),
                            3 => names.AbbreviatedMonthNames[month - 1],
                            4 => names.MonthNames[month - 1],
                            _ => names.MonthNames[month - 1].Substring(0, 1),
                        });
                        break;
                    case Kind.Day:
                        sb.Append(t.Width switch
                        {
                            1 => dayOfMonth.ToString(CultureInfo.InvariantCulture),
                            2 => dayOfMonth.ToString("00", CultureInfo.InvariantCulture),
                            3 => names.AbbreviatedDayNames[(int)weekday],
                            _ => names.DayNames[(int)weekday],
                        });
                        break;
                    case Kind.Hour:
                        int h = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
                        sb.Append(h.ToString(t.Width > 1 ? "00" : "0", CultureInfo.InvariantCulture));
                        break;
                    case Kind.Minute:
                        sb.Append(minute.ToString(t.Width > 1 ? "00" : "0", CultureInfo.InvariantCulture));
                        break;
                    case Kind.Second:
                        sb.Append(second.ToString(t.Width > 1 ? "00" : "0", CultureInfo.InvariantCulture));
                        break;
                    case Kind.Fraction:
                        sb.Append('.').Append(fraction.ToString(new string('0', digits), CultureInfo.InvariantCulture), 0, t.Width);
                        break;
                    case Kind.AmPm:
                        bool pm = hour >= 12;
                        sb.Append(t.Width == 5 ? (pm ? "PM" : "AM") : (pm ? "P" : "A"));
                        if (char.IsLower(t.Text[0])) LowerTail(sb, t.Width == 5 ? 2 : 1);
                        break;
                    case Kind.ElapsedHours:
                        sb.Append((totalSeconds / 3600).ToString(new string('0', t.Width), CultureInfo.InvariantCulture));
                        break;
                    case Kind.ElapsedMinutes:
                        sb.Append((totalSeconds / 60).ToString(new string('0', t.Width), CultureInfo.InvariantCulture));
                        break;
                    case Kind.ElapsedSeconds:
                        sb.Append(totalSeconds.ToString(new string('0', t.Width), CultureInfo.InvariantCulture));
                        break;
                }
            }
            return sb.ToString();
        }

        private static void LowerTail(StringBuilder sb, int n)
        {
            for (int i = sb.Length - n; i < sb.Length; i++) sb[i] = char.ToLowerInvariant(sb[i]);
        }

        /// <summary>The calendar date of a day serial. In the 1900 system day 0 is shown as
        /// 0 January 1900 and day 60 as 29 February 1900, as spreadsheet applications do.</summary>
        private static (int Year, int Month, int Day, DayOfWeek Weekday) Calendar(long day, bool date1904)
        {
            if (date1904)
            {
                if (day > 2957003) return (10000, 1, 1, DayOfWeek.Sunday);
                DateTime d = new DateTime(1904, 1, 1).AddDays(day);
                return (d.Year, d.Month, d.Day, d.DayOfWeek);
            }
            var weekday = (DayOfWeek)((day + 6) % 7);
            if (day == 0) return (1900, 1, 0, weekday);
            if (day == 60) return (1900, 2, 29, weekday);
            if (day > 2958465) return (10000, 1, 1, weekday);
            DateTime date = (day < 60 ? new DateTime(1899, 12, 31) : new DateTime(1899, 12, 30)).AddDays(day);
            return (date.Year, date.Month, date.Day, weekday);
        }
    }
}
