// Films for Chromium's fake camera (Y4M, YUV 4:2:0): a label with a barcode as a phone
// films it on the shop floor. The bars come from zxing-wasm's writer; everything else
// (the label on its ground, the camera's angle, defocus, motion, noise, glare, sawdust and
// shake) is drawn here, from a seed, so that a film is the same in every run.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { RepoDir } from './harness.mjs';

const ZxingDir = path.join(RepoDir, 'vendor', 'web', 'node_modules', 'zxing-wasm');

let Writer = null;
async function writer() {
  if (!Writer) {
    Writer = await import(path.join(ZxingDir, 'dist', 'es', 'writer', 'index.js'));
    const Wasm = fs.readFileSync(path.join(ZxingDir, 'dist', 'writer', 'zxing_writer.wasm'));
    Writer.prepareZXingModule({ overrides: { wasmBinary: Wasm.buffer.slice(Wasm.byteOffset, Wasm.byteOffset + Wasm.byteLength) } });
  }
  return Writer;
}

// One row of a linear symbol, without quiet zones: true is a bar.
export async function barsOf(Text, Format = 'Code128') {
  const Written = await (await writer()).writeBarcode(Text, { format: Format, scale: 1, addQuietZones: false });
  assert.equal(Written.error, '', `${Format} ${Text}`);
  const Row = Math.floor(Written.symbol.height / 2) * Written.symbol.width;
  return Array.from(Written.symbol.data.slice(Row, Row + Written.symbol.width), (Value) => Value === 0);
}

// A small deterministic random source (mulberry32).
function randomOf(Seed) {
  let State = Seed >>> 0;
  return () => {
    State = (State + 0x6d2b79f5) >>> 0;
    let T = State;
    T = Math.imul(T ^ (T >>> 15), T | 1);
    T ^= T + Math.imul(T ^ (T >>> 7), T | 61);
    return ((T ^ (T >>> 14)) >>> 0) / 4294967296;
  };
}

function gaussianOf(Random) {
  return () => Math.sqrt(-2 * Math.log(Random() || 1e-9)) * Math.cos(2 * Math.PI * Random());
}

// The ground the label lies on, as luma: plain light paper, or chipboard (a mottled brown
// of chips, a few dark ones), whose grain throws an adaptive threshold.
function groundOf(Kind, Width, Height, Random) {
  const Luma = new Float32Array(Width * Height);
  if (Kind !== 'chipboard') {
    Luma.fill(Kind === 'dark' ? 60 : 200);
    return Luma;
  }
  Luma.fill(150);
  const Chips = Math.round(Width * Height / 60);
  for (let I = 0; I < Chips; ++I) {
    const X = Random() * Width, Y = Random() * Height;
    const Long = 3 + Random() * 14, Short = 1 + Random() * 4, Angle = Random() * Math.PI;
    const Tone = Random() < 0.12 ? 40 + Random() * 50 : 110 + Random() * 90;
    const C = Math.cos(Angle), S = Math.sin(Angle), Reach = Math.ceil(Long);
    for (let Dy = -Reach; Dy <= Reach; ++Dy) {
      for (let Dx = -Reach; Dx <= Reach; ++Dx) {
        const U = Dx * C + Dy * S, V = -Dx * S + Dy * C;
        if ((U * U) / (Long * Long) + (V * V) / (Short * Short) > 1) continue;
        const Px = Math.round(X + Dx), Py = Math.round(Y + Dy);
        if (Px >= 0 && Py >= 0 && Px < Width && Py < Height) Luma[Py * Width + Px] = Tone;
      }
    }
  }
  return Luma;
}

// The homography from the label's plane (millimetres, origin at its middle) to the picture:
// the label turned by Turn in its plane, the camera looking at it at Angle from the
// perpendicular (about the label's vertical axis), the label's width taking Share of the
// picture's width, its middle at (Cx, Cy).
function homographyOf({ LabelWidth, Share, Angle, Turn, Cx, Cy, Width }) {
  const Tilt = (Angle * Math.PI) / 180, Spin = (Turn * Math.PI) / 180;
  const Distance = 300; // mm from the camera to the label
  const Focal = (Share * Width * Distance) / (LabelWidth * Math.cos(Tilt));
  // Plane point (x, y, 0): turned in-plane, then tilted about the vertical axis.
  const R = [
    [Math.cos(Tilt) * Math.cos(Spin), -Math.cos(Tilt) * Math.sin(Spin)],
    [Math.sin(Spin), Math.cos(Spin)],
    [-Math.sin(Tilt) * Math.cos(Spin), Math.sin(Tilt) * Math.sin(Spin)],
  ];
  return [
    [Focal * R[0][0] + Cx * R[2][0], Focal * R[0][1] + Cx * R[2][1], Cx * Distance],
    [Focal * R[1][0] + Cy * R[2][0], Focal * R[1][1] + Cy * R[2][1], Cy * Distance],
    [R[2][0], R[2][1], Distance],
  ];
}

function inverse3(M) {
  const [[A, B, C], [D, E, F], [G, H, I]] = M;
  const Co = [
    [E * I - F * H, C * H - B * I, B * F - C * E],
    [F * G - D * I, A * I - C * G, C * D - A * F],
    [D * H - E * G, B * G - A * H, A * E - B * D],
  ];
  const Det = A * Co[0][0] + B * Co[1][0] + C * Co[2][0];
  return Co.map((Row) => Row.map((Value) => Value / Det));
}

// A box blur along rows (Dx) or columns, Passes times (three passes are close to a Gaussian).
function boxBlur(Luma, Width, Height, Radius, Horizontal, Passes = 3) {
  if (Radius < 1) return;
  const Line = new Float32Array(Horizontal ? Width : Height);
  const Count = Horizontal ? Height : Width, Length = Line.length;
  for (let Pass = 0; Pass < Passes; ++Pass) {
    for (let N = 0; N < Count; ++N) {
      const At = (I) => (Horizontal ? N * Width + I : I * Width + N);
      let Sum = 0;
      for (let I = -Radius; I <= Radius; ++I) Sum += Luma[At(Math.min(Length - 1, Math.max(0, I)))];
      for (let I = 0; I < Length; ++I) {
        Line[I] = Sum / (2 * Radius + 1);
        Sum += Luma[At(Math.min(Length - 1, I + Radius + 1))] - Luma[At(Math.max(0, I - Radius))];
      }
      for (let I = 0; I < Length; ++I) Luma[At(I)] = Line[I];
    }
  }
}

// Draws a label into Luma: white, LabelWidth x LabelHeight mm, Label.Bars across its middle
// with quiet zones, where the camera's angle and the hand's shake (ShakeX, ShakeY) put it.
function drawLabel(Luma, Width, Height, Label, ShakeX, ShakeY) {
  const { Bars } = Label;
  const LabelWidth = 60, LabelHeight = 30;
  const Quiet = 10; // modules on each side
  const Module = (LabelWidth - 4) / (Bars.length + 2 * Quiet);
  const BarHeight = LabelHeight * 0.55;
  const Back = inverse3(homographyOf({
    LabelWidth, Share: Label.Share, Angle: Label.Angle || 0, Turn: Label.Turn || 0, Width,
    Cx: Width / 2 + (Label.OffsetX || 0) * Width + ShakeX, Cy: Height / 2 + (Label.OffsetY || 0) * Height + ShakeY,
  }));
  const Paper = 235, Ink = 25;
  const BarsLeft = -(Bars.length * Module) / 2;
  // Two by two samples a pixel, so that bar edges fall between pixels as a lens has them.
  for (let Y = 0; Y < Height; ++Y) {
    for (let X = 0; X < Width; ++X) {
      let Sum = 0, Hits = 0;
      for (const [Sx, Sy] of [[0.25, 0.25], [0.75, 0.25], [0.25, 0.75], [0.75, 0.75]]) {
        const Px = X + Sx, Py = Y + Sy;
        const W = Back[2][0] * Px + Back[2][1] * Py + Back[2][2];
        const U = (Back[0][0] * Px + Back[0][1] * Py + Back[0][2]) / W;
        const V = (Back[1][0] * Px + Back[1][1] * Py + Back[1][2]) / W;
        if (Math.abs(U) > LabelWidth / 2 || Math.abs(V) > LabelHeight / 2) continue;
        ++Hits;
        const Index = Math.floor((U - BarsLeft) / Module);
        Sum += Math.abs(V) < BarHeight / 2 && Index >= 0 && Index < Bars.length && Bars[Index] ? Ink : Paper;
      }
      if (Hits) Luma[Y * Width + X] = (Luma[Y * Width + X] * (4 - Hits) + Sum) / 4;
    }
  }
}

// One picture: the label (white, LabelWidth x LabelHeight mm, the bars Bars across its
// middle with quiet zones) on its ground, as the camera sees it, with the labels Beside it
// (each with Bars, Share, OffsetX, OffsetY, Angle, Turn of its own); without Bars the ground alone,
// before the label comes into view.
function pictureOf(Shot, Random) {
  const { Width, Height, Ground = 'plain' } = Shot;
  const Luma = groundOf(Ground, Width, Height, Random);
  const Shake = Shot.Shake || 0;
  const ShakeX = (Random() - 0.5) * 2 * Shake, ShakeY = (Random() - 0.5) * 2 * Shake;
  for (const Label of [Shot, ...(Shot.Beside || [])]) {
    if (Label.Bars) drawLabel(Luma, Width, Height, Label, ShakeX, ShakeY);
  }
  return finish(Luma, Shot, Random);
}

// What lens, light and shop add to the picture.
function finish(Luma, Shot, Random) {
  const { Width, Height } = Shot;
  if (Shot.Sawdust) {
    for (let I = 0; I < Shot.Sawdust; ++I) {
      const X = Math.floor(Random() * Width), Y = Math.floor(Random() * Height);
      const Size = 1 + Math.floor(Random() * 3), Tone = 150 + Random() * 60;
      for (let Dy = 0; Dy < Size; ++Dy) for (let Dx = 0; Dx < Size; ++Dx) {
        if (X + Dx < Width && Y + Dy < Height) Luma[(Y + Dy) * Width + X + Dx] = Tone;
      }
    }
  }
  if (Shot.Blur) {
    // Defocus: a Gaussian of Blur pixels (sigma), as passes of the smallest box.
    const Passes = Math.max(1, Math.round(1.5 * Shot.Blur * Shot.Blur));
    boxBlur(Luma, Width, Height, 1, true, Passes);
    boxBlur(Luma, Width, Height, 1, false, Passes);
  }
  if (Shot.Motion) boxBlur(Luma, Width, Height, Math.floor(Shot.Motion / 2), true, 1);
  if (Shot.Glare) {
    // A soft bright patch over part of the label, as a lamp's reflection.
    const Gx = Width * (0.5 + 0.12 * Random()), Gy = Height * 0.45, Reach = Width * 0.08;
    for (let Y = 0; Y < Height; ++Y) for (let X = 0; X < Width; ++X) {
      const D2 = ((X - Gx) ** 2 + (Y - Gy) ** 2) / (Reach * Reach);
      if (D2 < 9) Luma[Y * Width + X] += Shot.Glare * Math.exp(-D2);
    }
  }
  const Gauss = gaussianOf(Random);
  const Out = Buffer.alloc(Width * Height);
  for (let I = 0; I < Out.length; ++I) {
    const Value = Luma[I] + (Shot.Noise ? Shot.Noise * Gauss() : 0);
    Out[I] = Math.max(16, Math.min(235, Math.round(Value)));
  }
  return Out;
}

// A Y4M film of the shots, one frame each, at Rate frames a second (the fake camera plays
// it in a loop).
export function y4mOf(Shots, { Rate = 10, Seed = 1 } = {}) {
  const { Width, Height } = Shots[0];
  const Random = randomOf(Seed);
  const Chroma = Buffer.alloc((Width / 2) * (Height / 2), 128);
  const Parts = [Buffer.from(`YUV4MPEG2 W${Width} H${Height} F${Rate}:1 Ip A1:1 C420jpeg\n`)];
  for (const Shot of Shots) Parts.push(Buffer.from('FRAME\n'), pictureOf(Shot, Random), Chroma, Chroma);
  return Buffer.concat(Parts);
}

// ---- The shop floor's films, shared by the camera test and its benchmark ---------------

// A valid EAN-13 of twelve digits and their check digit.
export function ean13Of(Twelve) {
  const Sum = [...Twelve].reduce((Total, Digit, I) => Total + Number(Digit) * (I % 2 ? 3 : 1), 0);
  return Twelve + ((10 - (Sum % 10)) % 10);
}

export const Ean = '5901234123457';
export const Itf = '2401701002';
// Valid EAN-13 codes of other parts, as a garbled read of Ean returns them.
export const WrongEans = ['0987233123457', ...Array.from({ length: 29 }, (_, I) => ean13Of(`20000000${String(I + 1).padStart(4, '0')}`))];

// What the index of the test's server holds beyond the demo data: Ean is part 3 of batch
// 24017, material 1, the wrong codes are the other parts of that material.
export const IndexEntries = [
  { BC: Ean, PartID: '3' },
  ...WrongEans.map((BC, I) => ({ BC, PartID: String(4 + (I % 3)) })),
];

// An ordinary day: 35 % of the picture's width, 15 degrees from the perpendicular, turned
// 5 degrees, slightly soft, noise, a weak glare, sawdust and a hand that shakes a little.
const OrdinaryDay = { Share: 0.35, Angle: 15, Turn: 5, Blur: 1.4, Noise: 10, Glare: 30, Sawdust: 300, Shake: 6 };
const Hd = { Width: 1280, Height: 720 };

// Each film: what it shows, the code that must be sent (null: none), and its pictures. The
// fake camera shows a film's first picture twice where it starts it again: that picture
// shows the ground alone, so that no read is made twice of one picture.
export async function shopFloorFilms() {
  const EanBars = await barsOf(Ean, 'EAN13');
  const ItfBars = await barsOf(Itf, 'ITF');
  const Code128 = await barsOf(Itf, 'Code128');
  const WrongBars = await Promise.all(WrongEans.map((Code) => barsOf(Code, 'EAN13')));
  const times = (Count, Shot) => Array.from({ length: Count }, (_, I) => ({ ...Shot(I), ...(I ? {} : { Bars: null }) }));
  return [
    { Name: "an ordinary day's EAN-13, read as another part's code in every fifth picture", Code: Ean, PartID: '3',
      Shots: times(20, (I) => ({ ...Hd, ...OrdinaryDay, Bars: I % 5 === 1 ? WrongBars[(I - 1) / 5] : EanBars })) },
    { Name: "an ordinary day's ITF, which the fixed threshold also reads as its first six digits", Code: Itf, PartID: '2',
      Shots: times(10, () => ({ ...Hd, ...OrdinaryDay, Bars: ItfBars })) },
    { Name: 'a slightly defocused Code 128', Code: Itf, PartID: '2',
      Shots: times(10, () => ({ ...Hd, Bars: Code128, Share: 0.35, Blur: 2.2, Noise: 4, Shake: 3 })) },
    { Name: 'a moving Code 128', Code: Itf, PartID: '2',
      Shots: times(10, (I) => ({ ...Hd, Bars: Code128, Share: 0.4, Motion: 6, Noise: 3, OffsetX: (I - 5) * 0.01 })) },
    { Name: 'a small Code 128 at 1080p', Code: Itf, PartID: '2',
      Shots: times(6, () => ({ Width: 1920, Height: 1080, Bars: Code128, Share: 0.15, Noise: 4, Shake: 2 })) },
    { Name: 'an EAN-13 on chipboard', Code: Ean, PartID: '3',
      Shots: times(10, () => ({ ...Hd, Bars: EanBars, Share: 0.2, Ground: 'chipboard', Noise: 6, Angle: 10 })) },
    { Name: "an EAN-13 near the middle, a neighbour's label nearer the middle row", Code: Ean, PartID: '3',
      Shots: times(10, () => ({ ...Hd, Bars: EanBars, Share: 0.25, OffsetX: 0.04, OffsetY: 0.08, Noise: 4, Shake: 3,
        Beside: [{ Bars: WrongBars[0], Share: 0.25, OffsetX: -0.31, Turn: 3 }] })) },
    { Name: 'only wrong reads: another code in every picture', Code: null,
      Shots: times(30, (I) => ({ Width: 640, Height: 480, Bars: WrongBars[I], Share: 0.5, Noise: 3 })) },
  ];
}

// The test server's index: the demo data's, with IndexEntries added to material 1 of batch
// 24017 (the first material of the file).
export function extendIndex(Running) {
  const File = path.join(Running.AppDir, 'Demodata', 'Export', 'XMLData', 'production', 'partsfinder.xml');
  const Lines = IndexEntries.map(({ BC, PartID }) => `      <PART ID="${PartID}" BC="${BC}"/>\n`).join('');
  fs.writeFileSync(File, fs.readFileSync(File, 'utf8').replace('    </MAT>', `${Lines}    </MAT>`));
}

// Every look of the WebAssembly reader, kept in sessionStorage 'looks': its picture's size,
// binarizer, the codes read and the time the decode took. Installed by addInitScript, it
// wraps the reader as its script defines it, and takes BarcodeDetector away.
export function countLooks() {
  delete window.BarcodeDetector;
  delete globalThis.BarcodeDetector;
  let Reader;
  Object.defineProperty(window, 'ZXingWASM', {
    configurable: true,
    get: () => Reader,
    set(Value) {
      const Read = Value.readBarcodes;
      Value.readBarcodes = async (Image, Options) => {
        const Started = performance.now();
        const Codes = await Read(Image, Options);
        const Looks = JSON.parse(sessionStorage.getItem('looks') || '[]');
        Looks.push({ size: `${Image.width}x${Image.height}`, binarizer: Options.binarizer || 'LocalAverage',
          read: Codes.filter((Code) => Code.isValid).map((Code) => Code.text), ms: performance.now() - Started });
        sessionStorage.setItem('looks', JSON.stringify(Looks));
        return Codes;
      };
      Reader = Value;
    },
  });
}
