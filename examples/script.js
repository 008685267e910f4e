// Example user script for Corvinet.
// It supplies the command words and the frame prefix, and the value
// conversions that the example definition file calls.

// Command words, four hex digits: high byte, then low byte.
var CommandWords = {
    CMD_GETPARAM:    "C001",
    CMD_SETDEFAULT:  "C002",
    CMD_RESET:       "C003",
    CMD_GETSTATUS:   "C004",
    CMD_GETDTUVER:   "C005",
    CMD_REPLYCONFIG: "C101"
};

function GetCmd(name) {
    var word = CommandWords[name];
    if (word === undefined)
        throw new Error("unknown command " + name);
    return word;
}

// Prefix bytes before the command word of every frame: none.
function PrevCmd() {
    return "";
}

// Set by the program before a display snippet runs: the value's hex digits.
var hexinput = "";
// Set by the program before an edit snippet runs: the typed text.
var ascinput = "";

function HexByte(n) {
    var s = (n & 255).toString(16).toUpperCase();
    return s.length < 2 ? "0" + s : s;
}

function HexBytes(text) {
    var out = [];
    for (var i = 0; i + 1 < text.length; i += 2)
        out.push(parseInt(text.substr(i, 2), 16));
    return out;
}

// The Set functions below are the encoders: each turns the typed text
// (ascinput) into the value's hex digits. Text that the value cannot hold
// is refused with an Error; the program then keeps the row as it was, so
// the row always shows the value that a write sends. Throw an Error object
// ("throw new Error(...)"), not a bare text. (An edit snippet that contains
// "SetStr()" or "SetFloat()" is encoded by the program itself; the two
// functions here serve other snippets.)

// The typed text without the blanks around it.
function Typed() {
    return ascinput.trim();
}

// True when the text is one or more decimal digits and nothing else.
function IsDigits(text) {
    return /^[0-9]+$/.test(text);
}

// Throws unless count is a whole number of bytes, one or more.
function CheckByteCount(name, count) {
    if (!(count >= 1) || count % 1 != 0)
        throw new Error(name + ": the byte count must be a whole number from 1 up, not " + count);
}

// Bytes of the value as text, one character per byte.
function GetStr() {
    var b = HexBytes(hexinput), s = "";
    for (var i = 0; i < b.length; i++)
        s += String.fromCharCode(b[i]);
    return s;
}

// Text to bytes, one byte per character (the reverse of GetStr). Refused:
// a character above code 255, such as a Chinese one, which no byte holds.
function SetStr() {
    var s = "";
    for (var i = 0; i < ascinput.length; i++) {
        var c = ascinput.charCodeAt(i);
        if (c > 255)
            throw new Error("SetStr: \"" + ascinput.charAt(i) + "\" does not fit in one byte");
        s += HexByte(c);
    }
    return s;
}

// 32-bit IEEE single, least significant byte first, three decimals.
function GetFloat() {
    var b = HexBytes(hexinput);
    while (b.length < 4) b.push(0);
    var bits = ((b[3] << 24) | (b[2] << 16) | (b[1] << 8) | b[0]) >>> 0;
    var sign = (bits >>> 31) ? -1 : 1;
    var exp = (bits >>> 23) & 255;
    var frac = bits & 0x7FFFFF;
    var v;
    if (exp == 255) v = frac ? NaN : sign * Infinity;
    else if (exp == 0) v = sign * frac * Math.pow(2, -149);
    else v = sign * (1 + frac / 8388608) * Math.pow(2, exp - 127);
    return v.toFixed(3);
}

// Unsigned integer, high byte first, in decimal.
function GetInt() {
    var b = HexBytes(hexinput), v = 0;
    for (var i = 0; i < b.length; i++)
        v = v * 256 + b[i];
    return "" + v;
}

// Decimal text to an unsigned integer of the given byte count, high byte
// first; blanks around the number do not count. Refused: an empty text,
// anything but digits (a sign, a point, a blank between digits), and a
// number too large for that many bytes (70000 in two bytes).
function SetInt(bytes) {
    CheckByteCount("SetInt", bytes);
    var text = Typed();
    if (!IsDigits(text))
        throw new Error("SetInt: \"" + ascinput + "\" is not an unsigned decimal number");
    var v = parseInt(text, 10);
    var limit = Math.pow(256, bytes);
    if (v >= limit)
        throw new Error("SetInt: " + text + " does not fit in " + bytes + " byte(s): 0 to " + (limit - 1));
    // A script number holds whole numbers exactly up to 2^53 - 1 only.
    if (v > 9007199254740991)
        throw new Error("SetInt: " + text + " is too large to be taken exactly");
    var s = "";
    for (var i = bytes - 1; i >= 0; i--)
        s += HexByte(Math.floor(v / Math.pow(256, i)));
    return s;
}

// Dotted IPv4 address, four bytes.
function GetIp() {
    var b = HexBytes(hexinput);
    return b.join(".");
}

// Dotted IPv4 text to four bytes, the first part first; blanks around the
// address do not count. Refused: other than four parts, and a part that is
// empty, not digits, or above 255 ("300.1.1.1", "10..1", "10.1.1").
function SetIp() {
    var p = Typed().split(".");
    if (p.length != 4)
        throw new Error("SetIp: \"" + ascinput + "\" is not four numbers joined by dots");
    var s = "";
    for (var i = 0; i < 4; i++) {
        if (!IsDigits(p[i]) || parseInt(p[i], 10) > 255)
            throw new Error("SetIp: part " + (i + 1) + " of \"" + ascinput + "\" is not a number from 0 to 255");
        s += HexByte(parseInt(p[i], 10));
    }
    return s;
}

// Decimal text to a 32-bit IEEE single, least significant byte first;
// blanks around the number do not count. Refused: text that is not wholly
// a decimal number ("1x", an empty text), and a number beyond the range of
// a single (1e39).
function SetFloat() {
    var text = Typed();
    if (!/^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$/.test(text))
        throw new Error("SetFloat: \"" + ascinput + "\" is not a decimal number");
    var buf = new ArrayBuffer(4);
    var view = new DataView(buf);
    view.setFloat32(0, parseFloat(text), true);
    if (!isFinite(view.getFloat32(0, true)))
        throw new Error("SetFloat: " + text + " is beyond the range of a single");
    var b = new Uint8Array(buf), s = "";
    for (var i = 0; i < 4; i++) s += HexByte(b[i]);
    return s;
}

// Hex digits as typed, two a byte, for a value of at most the given byte
// count. Refused: a character that is no hex digit, an odd number of digits
// (the last one would not be sent) and more digits than the value holds.
function SetHex(bytes) {
    CheckByteCount("SetHex", bytes);
    if (!/^([0-9A-Fa-f]{2})*$/.test(ascinput) || ascinput.length > 2 * bytes)
        throw new Error("SetHex: \"" + ascinput + "\" is not whole bytes of hex digits, at most " + bytes);
    return ascinput.toUpperCase();
}
