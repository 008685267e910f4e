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

// Bytes of the value as text, one character per byte.
function GetStr() {
    var b = HexBytes(hexinput), s = "";
    for (var i = 0; i < b.length; i++)
        s += String.fromCharCode(b[i]);
    return s;
}

function SetStr() {
    var s = "";
    for (var i = 0; i < ascinput.length; i++)
        s += HexByte(ascinput.charCodeAt(i));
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

// Decimal text to an unsigned integer of the given byte count, high byte first.
function SetInt(bytes) {
    var v = parseInt(ascinput, 10);
    if (isNaN(v)) return "NAN";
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

function SetIp() {
    var p = ascinput.split("."), s = "";
    for (var i = 0; i < 4; i++)
        s += HexByte(parseInt(p[i] || "0", 10));
    return s;
}

// Decimal text to a 32-bit IEEE single, least significant byte first.
function SetFloat() {
    var v = parseFloat(ascinput);
    if (isNaN(v)) return "NAN";
    var buf = new ArrayBuffer(4);
    new DataView(buf).setFloat32(0, v, true);
    var b = new Uint8Array(buf), s = "";
    for (var i = 0; i < 4; i++) s += HexByte(b[i]);
    return s;
}
