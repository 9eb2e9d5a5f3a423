// A virtual display whose screen can be saved as a picture: Xvfb keeps its
// frame buffer in a file (-fbdir) in the X window dump format, which is read
// here and written out as PNG, cropped to what is drawn on the black root.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';

/** Starts Xvfb on a free display; resolves with { display, grab(), stop() }. */
export function startVirtualScreen(width = 1280, height = 800) {
  const fbdir = mkdtempSync(join(tmpdir(), 'tessaly-screen-'));
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-br', '-nolisten', 'tcp',
    '-fbdir', fbdir], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`Xvfb ended with code ${code}`)));
    server.stdio[3].once('data', (data) => resolve({
      display: `:${data.toString().trim()}`,
      grab: () => readScreen(join(fbdir, 'Xvfb_screen0')),
      stop: () => {
        server.kill();
        rmSync(fbdir, { recursive: true, force: true });
      },
    }));
  });
}

// The screen as RGB rows, from the dump's 32-bit little-endian pixels.
function readScreen(file) {
  const dump = readFileSync(file);
  const field = (i) => dump.readUInt32BE(i * 4);
  const [headerSize, width, height, bytesPerLine, colours] = [field(0), field(4), field(5), field(12), field(19)];
  const pixels = headerSize + colours * 12;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = pixels + y * bytesPerLine + x * 4;
      rgb[(y * width + x) * 3] = dump[at + 2];
      rgb[(y * width + x) * 3 + 1] = dump[at + 1];
      rgb[(y * width + x) * 3 + 2] = dump[at];
    }
  }
  return { width, height, rgb };
}

/** The smallest rectangle that holds every pixel that is not black, or null. */
export function drawnArea({ width, height, rgb }) {
  let [left, top, right, bottom] = [width, height, -1, -1];
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = (y * width + x) * 3;
      if (rgb[at] || rgb[at + 1] || rgb[at + 2]) {
        left = Math.min(left, x); right = Math.max(right, x);
        top = Math.min(top, y); bottom = Math.max(bottom, y);
      }
    }
  }
  return right < 0 ? null : { left, top, width: right - left + 1, height: bottom - top + 1 };
}

/** Writes the area of the screen as a PNG file. */
export function writePng(file, screen, area) {
  const rows = [];
  for (let y = area.top; y < area.top + area.height; y += 1) {
    const start = (y * screen.width + area.left) * 3;
    rows.push(Buffer.from([0]), screen.rgb.subarray(start, start + area.width * 3));
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body) >>> 0);
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(area.width, 0);
  header.writeUInt32BE(area.height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits per channel, RGB
  writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0)),
  ]));
}
