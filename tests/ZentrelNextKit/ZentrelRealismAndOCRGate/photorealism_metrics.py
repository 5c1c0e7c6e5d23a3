"""Photorealism metrics of a sampled bitmap, computed independently with numpy.

Usage: photorealism_metrics.py SAMPLE.rgba WIDTH HEIGHT IMAGE_WIDTH IMAGE_HEIGHT MAX_BLOWOUT
Reads WIDTH x HEIGHT pixels of bytes R, G, B, A and prints the metrics as one JSON object.
"""
import json
import sys

import numpy as np

path, w, h, image_w, image_h, limit = sys.argv[1], *map(int, sys.argv[2:6]), float(sys.argv[6])
px = np.fromfile(path, dtype=np.uint8).reshape(h, w, 4).astype(np.float64) / 255.0
r, g, b = px[..., 0], px[..., 1], px[..., 2]
lum = 0.2126 * r + 0.7152 * g + 0.0722 * b
n = lum.size
d = n if n else 1

kx = np.array([[-1, 0, 1], [-2, 0, 2], [-1, 0, 1]], dtype=np.float64)  # rows are y - 1, y, y + 1
ky = kx.T
mags = []
for y in range(1, h - 1):
    for x in range(1, w - 1):
        win = lum[y - 1:y + 2, x - 1:x + 2]
        mags.append(np.hypot((win * kx).sum(), (win * ky).sum()))
ordered = np.sort(lum.ravel())
p2 = ordered[int(0.02 * (n - 1))]
p98 = ordered[int((n - 1) * 0.98)]

blowout = np.count_nonzero((r > 0.98) & (g > 0.98) & (b > 0.98)) / d * 100
magenta = np.count_nonzero((r > 0.9) & (b > 0.9) & (g < 0.12)) / d * 100
dynamic = max(p98 - p2, 0.0)
print(json.dumps({
    "width": image_w,
    "height": image_h,
    "blowoutPercent": blowout,
    "crushedBlackPercent": np.count_nonzero(lum < 0.012) / d * 100,
    "meanLuminance": lum.sum() / d,
    "dynamicRange": dynamic,
    "sobelSharpness": float(np.sum(mags) / len(mags)) if mags else 0.0,
    "magentaErrorPercent": magenta,
    "passedBlowoutGate": bool(limit >= blowout),
    "passedMagentaGate": bool(magenta <= 0.05),
    "passedDynamicRangeGate": bool(dynamic >= 0.35),
}))
