#!/usr/bin/env python3
"""Reference values for the math service tests, computed here in double
precision from the definitions (Hermite curves with TCB tangents, quaternion
Bezier curves by slerp, a look-at view matrix), independently of the engine's
code. The tests paste the printed numbers as constants."""
import math


def tcb_tangents(vals, tcb):
    """In and out tangents of one component for every key."""
    n = len(vals)
    tin, tout = [0.0] * n, [0.0] * n
    for k in range(1, n - 1):
        t, c, b = tcb[k]
        g1 = (vals[k] - vals[k - 1]) * (1 + b)
        g2 = (vals[k + 1] - vals[k]) * (1 - b)
        g3 = (g2 - g1) / 2
        tin[k] = (g1 + (1 + c) * g3) * (1 - t)
        tout[k] = (g1 + (1 - c) * g3) * (1 - t)
    if n == 2:
        tout[0] = tin[1] = (1 - tcb[0][0]) * (vals[1] - vals[0])
    d = vals[1] - vals[0]
    tin[0] = d
    tout[0] = (1.5 * d - 0.5 * tin[1]) * (1 - tcb[0][0])
    L = n - 1
    d = vals[L] - vals[L - 1]
    tout[L] = d
    tin[L] = (1.5 * d - 0.5 * tout[L - 1]) * (1 - tcb[L][0])
    return tin, tout


def ease(u, a, b):
    s = a + b
    if s == 0:
        return u
    if s > 1:
        a, b = a / s, b / s
    r = 1 / (2 - a - b)
    if u < a:
        return u * u * r / a
    if u < 1 - b:
        return r * (2 * u - a)
    return 1 - (1 - u) ** 2 * r / b


def hermite(p0, p1, m0, m1, u):
    return ((2 * u**3 - 3 * u**2 + 1) * p0 + (-2 * u**3 + 3 * u**2) * p1
            + (u**3 - 2 * u**2 + u) * m0 + (u**3 - u**2) * m1)


def slerp(p, q, t):
    c = sum(a * b for a, b in zip(p, q))
    sign = 1.0
    if c < 0:
        c, sign = -c, -1.0
    if 1 - c > 0.00001:
        th = math.acos(c)
        k0 = math.sin((1 - t) * th) / math.sin(th)
        k1 = sign * math.sin(t * th) / math.sin(th)
    else:
        k0, k1 = 1 - t, sign * t
    return [k0 * a + k1 * b for a, b in zip(p, q)]


def axis_quat(angle, axis):
    l = math.sqrt(sum(a * a for a in axis))
    s = math.sin(angle / 2)
    return [math.cos(angle / 2)] + [s * a / l for a in axis]


print("// spline: frames 0, 10, 30; values per component; TCB per key; ease of key 1")
frames = [0, 10, 30]
values = [[1.0, 0.0, 2.0, -1.0], [4.0, 3.0, -2.0, 0.5], [2.0, 5.0, 1.0, 3.0]]
tcb = [(0.2, 0.0, 0.0), (0.3, -0.4, 0.5), (-0.1, 0.0, 0.0)]
easeStart, easeEnd = [0.0, 0.3, 0.0], [0.0, 0.2, 0.0]
for c in range(4):
    tin, tout = tcb_tangents([v[c] for v in values], tcb)
    print(f"component {c}: in {tin} out {tout}")
for t in [4.0, 17.0, 26.5]:
    i = 0 if t <= 10 else 1
    u = (t - frames[i]) / (frames[i + 1] - frames[i])
    u = ease(u, easeStart[i], easeEnd[i])
    out = []
    for c in range(4):
        tin, tout = tcb_tangents([v[c] for v in values], tcb)
        out.append(hermite(values[i][c], values[i + 1][c], tout[i], tin[i + 1], u))
    print(f"t={t}: {['%.7f' % x for x in out]}")

print("// rotation spline: three keys")
rq = [axis_quat(0.0, (0, 0, 1)), axis_quat(1.2, (0, 0, 1)), axis_quat(1.0, (1, 1, 0))]
rtcb = [(0.0, 0.5, 0.5), (0.25, 0.2, -0.3), (0.1, 0.4, 0.6)]
inc, outc = [None] * 3, [None] * 3
for k in range(1, 2):
    t_, c_, b_ = rtcb[k]
    p, q, r = rq[k - 1], rq[k], rq[k + 1]
    X = slerp(q, p, -(1 + b_) / 3)
    Y = slerp(q, r, (1 - b_) / 3)
    Z = slerp(X, Y, (1 + c_) / 2)
    W = slerp(X, Y, 0.5 - c_ / 2)
    inc[k] = slerp(q, Z, t_ - 1)
    outc[k] = slerp(q, W, 1 - t_)
t0, c0, b0 = rtcb[0]
inc[0] = [0, 0, 0, 0]
outc[0] = slerp(rq[0], rq[1], (1 + c0 * b0) * (1 - t0) / 3)
tl, cl, bl = rtcb[2]
inc[2] = slerp(rq[2], rq[1], (1 - cl * bl) * (1 - tl) / 3)
print("keys", [['%.7f' % x for x in q] for q in rq])
print("in", [['%.7f' % x for x in q] for q in inc])
print("out", [['%.7f' % x for x in q] for q in outc if q])
rframes = [0, 20, 40]
for t in [5.0, 30.0]:
    i = 0 if t <= 20 else 1
    u = (t - rframes[i]) / (rframes[i + 1] - rframes[i])
    a, b, c, d = rq[i], outc[i], inc[i + 1], rq[i + 1]
    x1, x2, x3 = slerp(a, b, u), slerp(b, c, u), slerp(c, d, u)
    x4, x5 = slerp(x1, x2, u), slerp(x2, x3, u)
    print(f"t={t}: {['%.7f' % x for x in slerp(x4, x5, u)]}")

print("// look-at view matrix, then a turn by roll about the view axis")
eye, target, roll = (3.0, -4.0, 2.0), (0.5, 1.0, -1.0), 0.3
f = [t - e for t, e in zip(target, eye)]
fl = math.sqrt(sum(x * x for x in f))
f = [x / fl for x in f]
up = (0.0, 0.0, 1.0)
s = [f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]]
sl = math.sqrt(sum(x * x for x in s))
s = [x / sl for x in s]
u = [s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]]
rows = [s, u, [-x for x in f]]
cr, sr = math.cos(roll), math.sin(roll)
rows = [[cr * rows[0][j] - sr * rows[1][j] for j in range(3)],
        [sr * rows[0][j] + cr * rows[1][j] for j in range(3)], rows[2]]
trans = [-sum(rows[r][j] * eye[j] for j in range(3)) for r in range(3)]
m = [0.0] * 16
for r in range(3):
    for c in range(3):
        m[4 * c + r] = rows[r][c]
    m[12 + r] = trans[r]
m[15] = 1.0
print("view", ['%.7f' % x for x in m])
