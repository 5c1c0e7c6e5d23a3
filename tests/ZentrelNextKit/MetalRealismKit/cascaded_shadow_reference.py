# Independent float32 computation of the two shadow cascades' light view-projections, for the
# cascade tests: reads "sx sy sz px py pz fx fy fz" and prints the 32 floats (near then far,
# column-major) one per line.
import sys
import numpy as np

f32 = np.float32


def normalize(v):
    return (v / np.sqrt(np.dot(v, v), dtype=f32)).astype(f32)


def look_at(eye, center, up):
    z = normalize(eye - center)
    x = normalize(np.cross(up, z).astype(f32))
    y = np.cross(z, x).astype(f32)
    m = np.identity(4, dtype=f32)
    m[0, :3], m[1, :3], m[2, :3] = x, y, z
    m[0, 3], m[1, 3], m[2, 3] = -np.dot(x, eye), -np.dot(y, eye), -np.dot(z, eye)
    return m


def ortho_light_vp(sun, focus, extent):
    n = normalize(sun)
    eye = (focus - n * f32(2 * extent)).astype(f32)
    up = np.array([0, 0, 1], f32) if abs(n[1]) > 0.95 else np.array([0, 1, 0], f32)
    v = look_at(eye, focus, up)
    near, far = f32(0.5), f32(4.5) * f32(extent)
    p = np.zeros((4, 4), f32)
    p[0, 0] = p[1, 1] = f32(1) / f32(extent)
    p[2, 2] = f32(-1) / (far - near)
    p[2, 3] = -near / (far - near)
    p[3, 3] = 1
    return (p @ v).astype(f32)


vals = [f32(x) for x in sys.stdin.read().split()]
sun, pos, fwd = (np.array(vals[i:i + 3], f32) for i in (0, 3, 6))
for focus, extent in ((pos + f32(7) * fwd, 14), (pos + f32(24) * fwd, 52)):
    m = ortho_light_vp(sun, focus.astype(f32), extent)
    for col in range(4):
        for row in range(4):
            print(repr(float(m[row, col])))
