#!/usr/bin/env python3
"""Generates the Rotorstrike scenery SVGs into assets/art/.

usage: python3 gen_scenery.py [outdir] [look ...]
Deterministic: every look uses its own fixed random seed.
"""
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scenery_lib import (SVG, Periodic, mix, f, poly_d, silhouette_d, band_d,
                         peaks_fun, wrapdist, canopy_fun)

OUT = 'assets/art'
SKY_W, SKY_H = 1920, 1080
FAR_W, FAR_H = 1600, 700
NEAR_W, NEAR_H = 1600, 600
GR_W, GR_H = 1024, 256
FO_W, FO_H = 1024, 220


# ------------------------------------------------------------------ common
def sky_base(stops):
    s = SVG(SKY_W, SKY_H)
    s.rect(0, 0, SKY_W, SKY_H, s.lin(stops))
    return s


def sun(s, x, y, r, core, glow, glow_r, glow_op=0.6, rings=True):
    s.circle(x, y, glow_r, s.rad([(0, glow, glow_op), (0.35, glow, glow_op * 0.45), (1, glow, 0)]))
    if rings:
        s.circle(x, y, r * 1.35, glow, 0.25)
        s.circle(x, y, r * 1.15, glow, 0.35)
    s.circle(x, y, r, core)


def cloud(s, rng, x, y, w, light, mid, dark, op=1.0, flat=True):
    """Flat-shaded cumulus: light top rim, mid body, dark flat base."""
    n = max(3, int(w / 60))
    blobs = []
    for i in range(n):
        t = (i + 0.5) / n
        bx = x - w / 2 + t * w + rng.uniform(-10, 10)
        bump = math.sin(t * math.pi)
        r = (0.35 + 0.65 * bump) * w * 0.16 + rng.uniform(0, w * 0.05)
        by = y - r * 0.55 - bump * w * 0.05
        blobs.append((bx, by, r))
    items = []
    for bx, by, r in blobs:
        s.circle(bx, by - 5, r, light, out=items)
    for bx, by, r in blobs:
        s.circle(bx, by + 6, r, dark, out=items)
    for bx, by, r in blobs:
        s.circle(bx, by + 2, r * 0.97, mid, out=items)
    # flat base
    s.rect(x - w / 2 - 4, y - 6, w + 8, 16, dark, out=items, rx=8)
    for bx, by, r in blobs[1:-1]:
        s.circle(bx - r * 0.25, by - r * 0.3, r * 0.45, light, 0.8, out=items)
    s.group(items, op=op)


def streak(s, x, y, w, col, op):
    s.rect(x, y, w, 6, col, op, rx=3)


def ridge_layer(s, hfun, top_col, bot_col, rim_col, rim=4, bottom=None, step=8, rim_op=1):
    W = s.w
    bottom = s.h if bottom is None else bottom
    if rim:
        s.path(silhouette_d(lambda x: hfun(x) - rim, W, bottom, step), rim_col, rim_op)
    s.path(silhouette_d(hfun, W, bottom, step), s.lin([(0, top_col), (1, bot_col)]))


def facet_shade(s, hfun, peaks, col, op, side=-1, depth=0.9):
    """Lighter (or darker) flat facet on one flank of each peak."""
    W = s.w
    for cx, ph, pw in peaks:
        items = []
        apex_y = hfun(cx)
        pts = []
        span = pw * 0.75
        n = 14
        for i in range(n + 1):
            xx = cx + side * span * i / n
            pts.append((xx - cx, hfun(xx % W) + 1))
        # back down inside the mountain
        for px, py in ((side * span * 0.35, apex_y + ph * depth), (pw * 0.12 * -side, apex_y + ph * 0.55)):
            pts.append((px, max(py, hfun((cx + px) % W) + 3)))
        s.path(poly_d(pts), col, op, out=items)
        s.wrapped(items, cx, pw)


def snow_caps(s, hfun, peaks, col, shade, line_frac=0.3):
    W = s.w
    rng = random.Random(int(peaks[0][0]))
    for cx, ph, pw in peaks:
        apex = hfun(cx)
        if ph < 120:
            continue
        lim = apex + ph * line_frac
        # walk left/right from apex while ridge is above lim
        span = 0
        while span < pw and hfun((cx - span) % W) < lim and hfun((cx + span) % W) < lim:
            span += 4
        xs = [cx + dx for dx in range(-int(span), int(span) + 1, 6)]
        top = [(x - cx, hfun(x % W) - 1) for x in xs]
        bot = []
        for i, x in enumerate(reversed(xs)):
            jag = (12 if i % 2 else -4) + rng.uniform(-4, 6)
            bot.append((x - cx, min(lim + jag, hfun(x % W) + 30 + jag) if True else 0))
        items = []
        s.path(poly_d(top + bot), col, out=items)
        # shaded right half of the cap
        half = [(x - cx, hfun(x % W)) for x in xs if x >= cx]
        if len(half) > 2:
            s.path(poly_d(half + [(span * 0.3, lim + 4)]), shade, 0.8, out=items)
        s.wrapped(items, cx, span + 10)


def stones(s, rng, W, n, ymin, ymax, rmin, rmax, col, hi, sh):
    for _ in range(n):
        x = rng.uniform(0, W)
        y = rng.uniform(ymin, ymax)
        rx = rng.uniform(rmin, rmax)
        ry = rx * rng.uniform(0.5, 0.75)
        items = []
        s.ellipse(0, 2, rx, ry, sh, out=items)
        s.ellipse(0, 0, rx, ry * 0.92, col, out=items)
        s.ellipse(-rx * 0.25, -ry * 0.35, rx * 0.5, ry * 0.3, hi, 0.8, out=items)
        s.wrapped(items, x, rx + 2, y)


def grass_blades(s, rng, W, n, yfun, hmin, hmax, cols, wmin=4, wmax=9, out_items=None):
    """Triangular blades standing on the curve yfun."""
    by_col = {c: [] for c in cols}
    for _ in range(n):
        x = rng.uniform(0, W)
        h = rng.uniform(hmin, hmax)
        w = rng.uniform(wmin, wmax)
        lean = rng.uniform(-0.5, 0.5) * h
        c = rng.choice(cols)
        y = yfun(x) + 3
        for off in (0, W, -W):
            xx = x + off
            if xx + w + abs(lean) < -2 or xx - w - abs(lean) > W + 2:
                continue
            by_col[c].append('M%s %sL%s %sL%s %sZ' % (f(xx - w / 2), f(y), f(xx + lean), f(y - h), f(xx + w / 2), f(y)))
    for c in cols:
        if by_col[c]:
            s.path(''.join(by_col[c]), c)


# ------------------------------------------------------------ vegetation
def broadleaf_tree(s, rng, h, light, mid, dark, trunk, trunk_dark, crown_w=None):
    """Returns items for a tree standing at (0,0) growing up to -h."""
    items = []
    tw = h * 0.06 + 4
    s.path(poly_d([(-tw, 0), (-tw * 0.5, -h * 0.75), (tw * 0.5, -h * 0.75), (tw, 0)]), trunk, out=items)
    s.path(poly_d([(tw * 0.1, 0), (tw * 0.2, -h * 0.72), (tw * 0.5, -h * 0.75), (tw, 0)]), trunk_dark, out=items)
    # branches
    s.path('M0 %sL%s %s' % (f(-h * 0.5), f(-h * 0.25), f(-h * 0.72)), None, stroke=trunk, sw=tw * 0.5, out=items)
    s.path('M0 %sL%s %s' % (f(-h * 0.55), f(h * 0.22), f(-h * 0.75)), None, stroke=trunk, sw=tw * 0.5, out=items)
    cw = crown_w or h * 0.5
    blobs = []
    nb = rng.randint(4, 6)
    for i in range(nb):
        a = math.pi * (i / (nb - 1))
        bx = -math.cos(a) * cw * 0.55 + rng.uniform(-8, 8)
        by = -h * 0.72 - math.sin(a) * h * 0.16 + rng.uniform(-6, 6)
        r = cw * rng.uniform(0.28, 0.38)
        blobs.append((bx, by, r))
    blobs.append((0, -h * 0.8, cw * 0.4))
    for bx, by, r in blobs:
        s.circle(bx, by - 6, r, light, out=items)
    for bx, by, r in blobs:
        s.circle(bx, by + 7, r, dark, out=items)
    for bx, by, r in blobs:
        s.circle(bx, by, r, mid, out=items)
    for bx, by, r in blobs[1:-1:2]:
        s.circle(bx - r * 0.2, by - r * 0.35, r * 0.35, light, 0.55, out=items)
    return items, cw * 0.55 + cw * 0.4


def palm_tree(s, rng, h, trunk, trunk_dark, leaf, leaf_dark, lean=None):
    items = []
    lean = rng.uniform(-0.25, 0.25) * h if lean is None else lean
    topx, topy = lean, -h
    cx1, cy1 = lean * 0.1, -h * 0.5
    s.path('M0 0Q%s %s %s %s' % (f(cx1), f(cy1), f(topx), f(topy)), None, stroke=trunk_dark, sw=h * 0.06 + 4, out=items)
    s.path('M%s 0Q%s %s %s %s' % (f(-h * 0.012), f(cx1 - h * 0.012), f(cy1), f(topx - h * 0.01), f(topy)), None,
           stroke=trunk, sw=h * 0.035 + 2, out=items)
    # trunk rings
    for i in range(1, 9):
        t = i / 9.0
        x = (1 - t) ** 2 * 0 + 2 * (1 - t) * t * cx1 + t * t * topx
        y = 2 * (1 - t) * t * cy1 + t * t * topy
        w = h * 0.035 + 3
        s.line(x - w, y, x + w, y - 2, trunk_dark, 2, out=items)
    L = h * 0.42
    for k in range(7):
        a = math.radians(-170 + k * 27 + rng.uniform(-6, 6))
        ex = topx + math.cos(a) * L
        ey = topy + math.sin(a) * L * 0.55 + L * 0.45 * (abs(math.cos(a)))
        mx = topx + math.cos(a) * L * 0.5
        my = topy + math.sin(a) * L * 0.5 - L * 0.18
        nx, ny = -(ey - topy), (ex - topx)
        nl = math.hypot(nx, ny) or 1
        nx, ny = nx / nl * L * 0.1, ny / nl * L * 0.1
        col = leaf_dark if k in (0, 6) else leaf
        s.path('M%s %sQ%s %s %s %sQ%s %s %s %sZ' % (
            f(topx), f(topy), f(mx + nx), f(my + ny), f(ex), f(ey), f(mx - nx * 0.3), f(my - ny * 0.3 + 6), f(topx), f(topy)),
            col, out=items)
    s.circle(topx, topy + 2, h * 0.025 + 3, trunk_dark, out=items)
    return items, L + abs(lean)


def pine_tree(s, rng, h, dark, mid, snow=None, snow_shade=None, trunk='#3b2a22'):
    items = []
    w = h * 0.36
    s.rect(-h * 0.025, -h * 0.15, h * 0.05, h * 0.15, trunk, out=items)
    tiers = 4
    for i in range(tiers):
        t0 = i / tiers
        yb = -h * 0.1 - t0 * h * 0.72
        yt = yb - h * 0.38
        ww = w * (1 - t0 * 0.62)
        s.path(poly_d([(-ww, yb), (0, yt), (ww, yb)]), dark, out=items)
        s.path(poly_d([(-ww, yb), (0, yt), (ww * 0.05, yb)]), mid, out=items)
        if snow:
            # snow rests on the upper part of each tier
            sy = yt + (yb - yt) * 0.45
            sx = ww * 0.45
            pts = [(0, yt - 1), (sx + 2, sy)]
            n = 5
            for j in range(n + 1):
                xx = sx - 2 * sx * j / n
                pts.append((xx, sy + (6 if j % 2 == 0 else -2) * (h / 200.0)))
            s.path(poly_d(pts), snow, out=items)
            s.path(poly_d([(0, yt - 1), (sx + 2, sy), (sx * 0.3, sy + 2)]), snow_shade, out=items)
            # snow on tier tips
            s.path(poly_d([(-ww, yb), (-ww * 0.7, yb - 7), (-ww * 0.45, yb - 3), (-ww * 0.55, yb + 2)]), snow, out=items)
    return items, w


def fern(s, rng, size, col, col2):
    items = []
    for k in range(5):
        a = math.radians(-160 + k * 35 + rng.uniform(-8, 8))
        L = size * rng.uniform(0.7, 1.0)
        ex, ey = math.cos(a) * L, math.sin(a) * L * 0.9
        mx, my = ex * 0.5, ey * 0.5 - L * 0.25
        s.path('M0 0Q%s %s %s %sQ%s %s 0 0Z' % (f(mx - 6), f(my - 6), f(ex), f(ey), f(mx + 8), f(my + 10)),
               col if k % 2 else col2, out=items)
    return items, size


def bush(s, rng, w, h, light, mid, dark):
    items = []
    n = max(3, int(w / 25))
    bl = []
    for i in range(n):
        t = (i + 0.5) / n
        r = h * (0.45 + 0.45 * math.sin(t * math.pi)) * rng.uniform(0.8, 1.1)
        bl.append((-w / 2 + t * w, -r * 0.7, r))
    for x, y, r in bl:
        s.circle(x, y - 4, r, light, out=items)
    for x, y, r in bl:
        s.circle(x, y + 3, r, dark, out=items)
    for x, y, r in bl:
        s.circle(x, y, r * 0.95, mid, out=items)
    return items, w / 2 + h


def rock(s, rng, w, h, col, hi, sh):
    items = []
    n = 7
    pts = []
    for i in range(n + 1):
        t = i / n
        x = -w / 2 + t * w
        y = -h * math.sin(t * math.pi) ** 0.6 * rng.uniform(0.75, 1.05)
        pts.append((x, y))
    pts = [(-w / 2, 0)] + pts[1:-1] + [(w / 2, 0)]
    s.path(poly_d(pts), col, out=items)
    # light top-left facet
    top = pts[1:n // 2 + 2]
    s.path(poly_d(top + [(top[-1][0] - w * 0.05, top[-1][1] + h * 0.35), (top[0][0] + w * 0.05, -h * 0.2)]), hi, out=items)
    # dark right/bottom
    s.path(poly_d([(w * 0.1, -h * 0.25), (w / 2 - 2, -h * 0.1), (w / 2, 0), (-w / 2, 0), (-w * 0.3, -h * 0.12)]), sh, out=items)
    return items, w / 2


# =================================================================== JUNGLE
def look_jungle(out):
    rng = random.Random(101)
    # sky
    s = sky_base([(0, '#2f8fd6'), (0.45, '#6fc0ea'), (0.78, '#bfe6ee'), (1, '#f2efcf')])
    sun(s, 1480, 250, 70, '#fff8d8', '#fff2b0', 420, 0.55)
    for (x, y, w, op) in [(300, 300, 420, 1), (900, 180, 300, 0.95), (1250, 420, 380, 0.9), (1750, 330, 260, 0.9),
                          (620, 560, 300, 0.7), (140, 620, 220, 0.6), (1580, 640, 260, 0.6)]:
        cloud(s, rng, x, y, w, '#ffffff', '#eef6fb', '#c4dcea', op)
    for i in range(6):
        streak(s, rng.uniform(0, 1700), rng.uniform(700, 900), rng.uniform(150, 400), '#ffffff', 0.35)
    s.save(out + '/sky_jungle.svg')

    # far: two misty ridges of rainforest hills
    s = SVG(FAR_W, FAR_H)
    h1, pk1 = peaks_fun(rng, FAR_W, 7, 600, 170, 330, 130, 230, noise_amp=6, bell=True)
    h1c = canopy_fun(h1, FAR_W, 160, 4)
    ridge_layer(s, h1c, '#9cc6cc', '#cbe6e2', '#c4e4e6', 3, step=4)
    facet_shade(s, h1, pk1, '#b4dadc', 0.6)
    h2, pk2 = peaks_fun(rng, FAR_W, 9, 660, 70, 180, 120, 220, noise_amp=8, bell=True)
    h2c = canopy_fun(h2, FAR_W, 100, 7, 64, 10)
    ridge_layer(s, h2c, '#6fa6a0', '#b2d6cc', '#94c6bc', 3, step=4)
    facet_shade(s, h2, pk2, '#86bab2', 0.7)
    # low mist band
    s.rect(0, FAR_H - 150, FAR_W, 150, s.lin([(0, '#dcefe8', 0), (1, '#dcefe8', 0.85)]))
    s.save(out + '/far_jungle.svg')

    # near: canopy belt with palms and broadleaf trees
    s = SVG(NEAR_W, NEAR_H)
    base = Periodic(rng, NEAR_W, 5, 3)
    hb = lambda x: 430 + 28 * base(x)
    trees = []
    for i in range(11):
        x = (i + rng.uniform(0.1, 0.9)) * NEAR_W / 11
        trees.append(('b', x, rng.uniform(200, 300)))
    for i in range(7):
        x = (i + rng.uniform(0.1, 0.9)) * NEAR_W / 7
        trees.append(('p', x, rng.uniform(260, 360)))
    rng.shuffle(trees)
    trees.sort(key=lambda t: -t[2] if t[0] == 'b' else -t[2] + 60)
    # back row (paler)
    for kind, x, h in trees[:9]:
        if kind == 'b':
            it, ext = broadleaf_tree(s, rng, h, '#6aae78', '#52987a', '#44846c', '#5a6a5a', '#4a5a4c')
        else:
            it, ext = palm_tree(s, rng, h, '#6a7462', '#566052', '#4f9a6c', '#44866a')
        s.wrapped(it, x, ext, hb(x) + 40)
    ridge_layer(s, hb, '#2f7a3e', '#1f5a2e', '#4c9a52', 5)
    # bush line on the base
    for i in range(10):
        x = i * NEAR_W / 10 + rng.uniform(0, 60)
        it, ext = bush(s, rng, rng.uniform(110, 180), rng.uniform(40, 70), '#56a35a', '#3a8442', '#2a6634')
        s.wrapped(it, x, ext, hb(x % NEAR_W) + 30)
    for kind, x, h in trees[9:]:
        if kind == 'b':
            it, ext = broadleaf_tree(s, rng, h * 0.9, '#4a9650', '#2f7440', '#215a31', '#3e3526', '#2c261c')
        else:
            it, ext = palm_tree(s, rng, h * 0.85, '#5d4e36', '#3e3424', '#2f7a3c', '#215e2e')
        s.wrapped(it, x, ext, NEAR_H - 20)
    hf = lambda x: 540 + 12 * base(x * 3 % NEAR_W)
    ridge_layer(s, hf, '#24612f', '#1a4a24', '#3d8446', 4)
    s.save(out + '/near_jungle.svg')

    ground_generic(out + '/ground_jungle.svg', rng, lip_light='#8fd45a', lip='#5fae3c', lip_dark='#3f8a2c',
                   earth=['#8a5a34', '#7a4c2b', '#6a4025', '#5a361f'], stone=('#9a8a72', '#c0b296', '#6e604e'),
                   blades=['#6cc043', '#4e9e33', '#3f8a2c'])
    fore_generic(out + '/fore_jungle.svg', rng, base_col='#163a1c', base_hi='#24552a',
                 kinds=['fern', 'grass', 'rock', 'bush'],
                 leaf=('#1f4d24', '#2a6330'), rockc=('#3a3a34', '#55544a', '#26261f'),
                 blades=['#1d4a22', '#26592a', '#163a1c'])


# ------------------------------------------------------------ ground / fore
def ground_generic(fn, rng, lip_light, lip, lip_dark, earth, stone, blades=None, lip_y=46, lip_th=30,
                   amp=6, road=None, cracks=None, extra=None):
    s = SVG(GR_W, GR_H)
    n1 = Periodic(rng, GR_W, 8, 3)
    top = lambda x: lip_y + amp * n1(x)
    # earth body with strata bands
    s.path(silhouette_d(lambda x: top(x) + 8, GR_W, GR_H), earth[0])
    n2 = Periodic(rng, GR_W, 6, 2)
    for i, c in enumerate(earth[1:]):
        yb = lip_y + lip_th + 40 + i * 55
        s.path(silhouette_d(lambda x, yb=yb, i=i: yb + 10 * n2((x + 300 * i) % GR_W), GR_W, GR_H), c)
    if stone:
        stones(s, rng, GR_W, 26, lip_y + lip_th + 20, GR_H - 12, 5, 16, stone[0], stone[1], stone[2])
    if extra:
        extra(s, rng, top)
    # lip: dark underside, body, light top edge
    s.path(band_d(lambda x: top(x) + 2, lambda x: top(x) + lip_th + 8 + 4 * n2(x * 2 % GR_W), GR_W), lip_dark)
    s.path(band_d(lambda x: top(x), lambda x: top(x) + lip_th, GR_W), lip)
    s.path(band_d(lambda x: top(x) - 1, lambda x: top(x) + 6, GR_W), lip_light)
    if blades:
        grass_blades(s, rng, GR_W, 140, top, 8, 22, blades)
    return s.save(fn)


def fore_generic(fn, rng, base_col, base_hi, kinds, leaf, rockc, blades, snow=None):
    s = SVG(FO_W, FO_H)
    n1 = Periodic(rng, FO_W, 6, 3)
    base = lambda x: FO_H - 34 + 10 * n1(x)
    clumps = []
    for i in range(9):
        x = (i + rng.uniform(0.1, 0.9)) * FO_W / 9
        clumps.append((x, rng.choice(kinds)))
    for x, kind in clumps:
        y = base(x % FO_W) + 8
        if kind == 'fern':
            it, ext = fern(s, rng, rng.uniform(90, 150), leaf[0], leaf[1])
        elif kind == 'rock':
            it, ext = rock(s, rng, rng.uniform(80, 160), rng.uniform(40, 80), rockc[0], rockc[1], rockc[2])
        elif kind == 'shrub':
            it, ext = shrub(s, rng, rng.uniform(50, 90), leaf[1], 3)
        elif kind == 'bush':
            it, ext = bush(s, rng, rng.uniform(90, 150), rng.uniform(35, 55), leaf[1], leaf[0], base_col)
        else:
            it = []
            ext = 60
            for k in range(9):
                a = rng.uniform(-0.6, 0.6)
                h = rng.uniform(50, 120)
                s.path('M%s 0Q%s %s %s %sQ%s %s %s 0Z' % (
                    f(-8 + k * 2), f(a * h * 0.3), f(-h * 0.6), f(a * h + k * 3 - 12), f(-h),
                    f(a * h * 0.3 + 4), f(-h * 0.5), f(4 + k * 2)), rng.choice(blades), out=it)
        s.wrapped(it, x, ext, y)
    s.path(silhouette_d(lambda x: base(x) - 4, FO_W, FO_H), base_hi)
    s.path(silhouette_d(base, FO_W, FO_H), base_col)
    grass_blades(s, rng, FO_W, 120, base, 10, 34, blades, 5, 11)
    if snow:
        snow(s, rng, base)
    return s.save(fn)



def strata(s, hfun, y0, th, col, op=1, step=8):
    """Horizontal rock band that only shows inside the silhouette."""
    s.path(band_d(lambda x: max(hfun(x), y0), lambda x: max(hfun(x), y0 + th), s.w, step), col, op)


def mesa_fun(rng, W, n, base, hmin, hmax, wmin, wmax, noise_amp=4):
    mesas = []
    for i in range(n):
        mesas.append(((i + rng.uniform(0.2, 0.8)) * W / n, rng.uniform(hmin, hmax), rng.uniform(wmin, wmax), rng.uniform(0.18, 0.3)))
    nz = Periodic(rng, W, 40, 2)

    def h(x):
        best = 0
        for cx, ph, pw, sl in mesas:
            d = wrapdist(x, cx, W)
            if d < pw:
                t = 1 - d / pw
                v = ph if t > sl else ph * (t / sl) ** 0.6
                best = max(best, v)
        return base - best + noise_amp * nz(x)
    return h, mesas


def shrub(s, rng, h, col, sw=3):
    items = []
    d = ''
    for k in range(9):
        a = math.radians(-90 + rng.uniform(-65, 65))
        L = h * rng.uniform(0.5, 1.0)
        ex, ey = math.cos(a) * L, math.sin(a) * L
        d += 'M0 0Q%s %s %s %s' % (f(ex * 0.3), f(ey * 0.6), f(ex), f(ey))
        d += 'M%s %sL%s %s' % (f(ex * 0.6), f(ey * 0.6), f(ex * 0.6 + rng.uniform(-10, 10)), f(ey * 0.6 - h * 0.2))
    s.path(d, None, stroke=col, sw=sw, out=items, extra=' stroke-linecap="round"')
    return items, h


def cactus(s, h, col, hi, sh):
    items = []
    w = h * 0.16
    s.rect(-w / 2, -h, w, h, col, rx=w / 2, out=items)
    s.rect(-w / 2 + w * 0.15, -h + 4, w * 0.25, h - 8, hi, rx=w * 0.12, out=items)
    s.rect(w * 0.2, -h, w * 0.3, h, sh, rx=w * 0.15, op=0.6, out=items)
    # arms
    s.path('M%s %sH%sV%s' % (f(-w / 2), f(-h * 0.45), f(-w * 1.6), f(-h * 0.78)), None, stroke=col, sw=w * 0.7, out=items,
           extra=' stroke-linecap="round" stroke-linejoin="round"')
    s.path('M%s %sH%sV%s' % (f(w / 2), f(-h * 0.3), f(w * 1.5), f(-h * 0.6)), None, stroke=col, sw=w * 0.7, out=items,
           extra=' stroke-linecap="round" stroke-linejoin="round"')
    return items, w * 2


def mud_house(s, rng, w, h, col, hi, sh, door):
    items = []
    s.rect(-w / 2, -h, w, h, col, out=items)
    s.rect(-w / 2, -h, w, 6, hi, out=items)
    s.rect(w * 0.2, -h, w * 0.3, h, sh, 0.5, out=items)
    s.rect(-w / 2 - 4, -h - 8, w + 8, 10, hi, out=items)
    s.rect(-w * 0.3, -h * 0.45, w * 0.16, h * 0.45, door, rx=w * 0.08, out=items)
    s.rect(w * 0.05, -h * 0.75, w * 0.12, h * 0.14, door, out=items)
    s.rect(w * 0.28, -h * 0.75, w * 0.12, h * 0.14, door, out=items)
    for k in range(3):
        s.rect(-w / 2 + 10 + k * w * 0.3, -h - 4, 5, 5, sh, out=items)
    return items, w / 2 + 8


# =================================================================== DESERT
def look_desert(out):
    rng = random.Random(202)
    s = sky_base([(0, '#3f86c4'), (0.4, '#86bedc'), (0.72, '#e9dcc0'), (1, '#f6c88e')])
    sun(s, 420, 260, 85, '#fffdf0', '#fff0c0', 520, 0.7)
    for i in range(9):
        y = rng.uniform(120, 640)
        x = rng.uniform(-100, 1800)
        w = rng.uniform(260, 620)
        s.rect(x, y, w, rng.uniform(10, 18), '#ffffff', 0.45, rx=8)
        s.rect(x + w * 0.2, y + 14, w * 0.6, 8, '#f6e6d0', 0.4, rx=4)
    cloud(s, rng, 1450, 340, 300, '#fffaf0', '#f7ecdc', '#e2cdb4', 0.85)
    cloud(s, rng, 1100, 520, 220, '#fffaf0', '#f7ecdc', '#e2cdb4', 0.6)
    s.save(out + '/sky_desert.svg')

    s = SVG(FAR_W, FAR_H)
    hd, pd = peaks_fun(rng, FAR_W, 5, 590, 60, 130, 300, 520, noise_amp=5, bell=True)
    ridge_layer(s, hd, '#e6c0a0', '#f2dcc0', '#f6e2cc', 3)
    hm, pm = mesa_fun(rng, FAR_W, 5, 660, 140, 300, 110, 220)
    ridge_layer(s, hm, '#c98a6c', '#e8c2a0', '#e7b294', 4)
    for k in range(6):
        strata(s, hm, 380 + k * 42, 10, '#b87a62', 0.55)
    # sunlit left faces
    for cx, ph, pw, sl in pm:
        items = []
        top = 660 - ph
        s.path(poly_d([(-pw, 0), (-pw * (1 - sl) - 2, top - 660 + 4), (-pw * 0.55, top - 660 + 6), (-pw * 0.7, 0)]),
               '#e8b898', 0.6, out=items)
        s.wrapped(items, cx, pw, 660)
    s.rect(0, FAR_H - 130, FAR_W, 130, s.lin([(0, '#f4dcc0', 0), (1, '#f4dcc0', 0.9)]))
    s.save(out + '/far_desert.svg')

    s = SVG(NEAR_W, NEAR_H)
    hd, pd = peaks_fun(rng, NEAR_W, 5, 470, 60, 140, 220, 380, noise_amp=4, sharp=1.6)
    ridge_layer(s, hd, '#e2a860', '#d89a54', '#f4cc8a', 4)
    facet_shade(s, hd, pd, '#bf7f42', 0.55, side=1, depth=1.2)
    # rock pillars
    for i in range(3):
        x = (i + rng.uniform(0.2, 0.8)) * NEAR_W / 3
        w = rng.uniform(90, 150)
        h = rng.uniform(180, 280)
        items = []
        pts = [(-w / 2, 0), (-w * 0.45, -h * 0.5), (-w * 0.3, -h * 0.9), (-w * 0.1, -h), (w * 0.25, -h * 0.97), (w * 0.4, -h * 0.6), (w / 2, 0)]
        s.path(poly_d(pts), '#b0694a', out=items)
        s.path(poly_d(pts[:4] + [(-w * 0.05, -h * 0.6), (-w * 0.2, 0)]), '#cf8a62', out=items)
        s.path(poly_d([(w * 0.1, -h * 0.98), (w * 0.25, -h * 0.97), (w * 0.4, -h * 0.6), (w / 2, 0), (w * 0.15, 0)]), '#8e5240', out=items)
        for k in range(4):
            s.rect(-w * 0.45, -h * (0.2 + k * 0.2), w * 0.9, 5, '#8e5240', 0.45, out=items)
        s.wrapped(items, x, w, hd(x % NEAR_W) + 40)
    hd2, pd2 = peaks_fun(rng, NEAR_W, 7, 545, 30, 90, 160, 300, noise_amp=3, sharp=1.5)
    for i in range(4):
        x = (i + rng.uniform(0.1, 0.9)) * NEAR_W / 4
        it, ext = palm_tree(s, rng, rng.uniform(220, 300), '#7a5a3a', '#5a4028', '#5c8a3a', '#466e2c')
        s.wrapped(it, x, ext, hd2(x % NEAR_W) + 20)
    for i in range(2):
        x = (i + 0.5) * NEAR_W / 2 + rng.uniform(-200, 200)
        it, ext = mud_house(s, rng, rng.uniform(110, 160), rng.uniform(80, 110), '#d4a070', '#ecc48e', '#a87448', '#5a3a26')
        s.wrapped(it, x, ext, hd2(x % NEAR_W) + 18)
    ridge_layer(s, hd2, '#eab470', '#d69a56', '#f8d69a', 4)
    facet_shade(s, hd2, pd2, '#c4854a', 0.5, side=1, depth=1.3)
    for i in range(5):
        x = rng.uniform(0, NEAR_W)
        it, ext = cactus(s, rng.uniform(60, 100), '#6a8a4a', '#8aa860', '#4a6636')
        s.wrapped(it, x, ext, hd2(x % NEAR_W) + 14)
    s.save(out + '/near_desert.svg')

    ground_generic(out + '/ground_desert.svg', rng, lip_light='#fbe6b4', lip='#efc888', lip_dark='#cf9e62',
                   earth=['#d29a5e', '#c48a50', '#b07a46', '#9a683c'], stone=('#b58a66', '#d8b08a', '#8a6446'),
                   blades=None, amp=8)
    fore_generic(out + '/fore_desert.svg', rng, base_col='#5a3a24', base_hi='#7a5234',
                 kinds=['rock', 'shrub', 'rock', 'shrub'], leaf=('#6a5430', '#7a6438'),
                 rockc=('#6e4a32', '#8e6446', '#4a3020'), blades=['#7a6030', '#5e4a26'])


# ================================================================= JUNGLE 2
def look_jungle2(out):
    rng = random.Random(303)
    s = sky_base([(0, '#0b1424'), (0.45, '#1a3446'), (0.75, '#2f5a5c'), (1, '#5e8a74')])
    for i in range(120):
        x, y = rng.uniform(0, SKY_W), rng.uniform(0, 620)
        s.circle(x, y, rng.uniform(0.8, 2.2), '#e8f4ff', rng.uniform(0.3, 0.9))
    sun(s, 1380, 240, 70, '#eef6e4', '#bfe0d0', 380, 0.35)
    s.circle(1355, 225, 14, '#d6e6d2')
    s.circle(1402, 268, 9, '#d6e6d2')
    s.circle(1392, 210, 6, '#d6e6d2')
    for (x, y, w, op) in [(380, 420, 420, 0.55), (980, 330, 300, 0.45), (1650, 520, 360, 0.5), (700, 640, 500, 0.35)]:
        cloud(s, rng, x, y, w, '#6f8f98', '#4e6e7a', '#38525e', op)
    for i in range(5):
        streak(s, rng.uniform(0, 1700), rng.uniform(720, 920), rng.uniform(200, 500), '#9cc2b0', 0.25)
    s.save(out + '/sky_jungle2.svg')

    s = SVG(FAR_W, FAR_H)
    h1, p1 = peaks_fun(rng, FAR_W, 9, 600, 200, 380, 70, 140, noise_amp=5, bell=True)
    ridge_layer(s, canopy_fun(h1, FAR_W, 200, 3), '#2e5a5e', '#4f807a', '#4e7f80', 3, step=4)
    facet_shade(s, h1, p1, '#3f7072', 0.7)
    s.rect(0, 420, FAR_W, 280, s.lin([(0, '#6a9a88', 0), (1, '#6a9a88', 0.6)]))
    h2, p2 = peaks_fun(rng, FAR_W, 11, 660, 90, 200, 70, 130, noise_amp=6, bell=True)
    ridge_layer(s, canopy_fun(h2, FAR_W, 120, 6, 70, 9), '#1e3e40', '#3a6a62', '#3a6e66', 3, step=4)
    facet_shade(s, h2, p2, '#2c5654', 0.7)
    s.rect(0, FAR_H - 140, FAR_W, 140, s.lin([(0, '#7aa898', 0), (1, '#7aa898', 0.75)]))
    s.save(out + '/far_jungle2.svg')

    s = SVG(NEAR_W, NEAR_H)
    base = Periodic(rng, NEAR_W, 6, 3)
    hb = lambda x: 440 + 24 * base(x)
    for i in range(9):
        x = (i + rng.uniform(0.1, 0.9)) * NEAR_W / 9
        h = rng.uniform(300, 400)
        it, ext = broadleaf_tree(s, rng, h, '#3a7a66', '#23544a', '#18403a', '#2e3a34', '#222c28', crown_w=h * 0.42)
        # hanging vines
        for k in range(4):
            vx = rng.uniform(-ext * 0.6, ext * 0.6)
            vy = -h * 0.66
            L = rng.uniform(80, 200)
            s.path('M%s %sQ%s %s %s %s' % (f(vx), f(vy), f(vx + 12), f(vy + L * 0.5), f(vx - 4), f(vy + L)), None,
                   stroke='#1c4a3a', sw=3, out=it)
            s.circle(vx - 4, vy + L, 5, '#2e6a50', out=it)
        s.wrapped(it, x, ext, hb(x % NEAR_W) + 60)
    ridge_layer(s, hb, '#1d4a3c', '#10302a', '#3c7e68', 5)
    for i in range(12):
        x = i * NEAR_W / 12 + rng.uniform(0, 60)
        it, ext = fern(s, rng, rng.uniform(90, 140), '#1e5444', '#2a6a54')
        s.wrapped(it, x, ext, hb(x % NEAR_W) + 30)
    for i in range(5):
        x = (i + rng.uniform(0.1, 0.9)) * NEAR_W / 5
        it, ext = palm_tree(s, rng, rng.uniform(220, 300), '#2c3430', '#1c2420', '#1f5a46', '#164236')
        s.wrapped(it, x, ext, NEAR_H - 30)
    hf = lambda x: 545 + 10 * base(x * 3 % NEAR_W)
    ridge_layer(s, hf, '#143a30', '#0c2620', '#2c6a54', 4)
    s.save(out + '/near_jungle2.svg')

    ground_generic(out + '/ground_jungle2.svg', rng, lip_light='#5fa86a', lip='#2f7048', lip_dark='#1f4a34',
                   earth=['#4a3428', '#3e2c22', '#33241c', '#281c16'], stone=('#55524a', '#78746a', '#36342e'),
                   blades=['#3f8a58', '#2c6a44', '#1f5034'])

    def glow(s, rng, base):
        for _ in range(14):
            x, y = rng.uniform(20, FO_W - 20), rng.uniform(20, 150)
            s.circle(x, y, 9, '#d8f070', 0.18)
            s.circle(x, y, 3, '#eaff9a', 0.9)
        for _ in range(5):
            x = rng.uniform(30, FO_W - 30)
            y = base(x) + 4
            s.path('M%s %sL%s %s' % (f(x), f(y), f(x), f(y - 22)), None, stroke='#9ac8b0', sw=4)
            s.ellipse(x, y - 24, 12, 7, '#6ad0c0')
            s.ellipse(x - 3, y - 26, 5, 2.5, '#c0fff0')
    fore_generic(out + '/fore_jungle2.svg', rng, base_col='#081812', base_hi='#12301f',
                 kinds=['fern', 'grass', 'fern', 'rock'], leaf=('#0e2a1e', '#163a2a'),
                 rockc=('#1e2624', '#2e3a36', '#121816'), blades=['#0f2c20', '#16382a', '#0a2016'], snow=glow)


# ===================================================================== SNOW
def look_snow(out):
    rng = random.Random(404)
    s = sky_base([(0, '#5a8cc4'), (0.45, '#9cc0e0'), (0.8, '#dce9f2'), (1, '#f4efe8')])
    sun(s, 1500, 430, 60, '#fffaf0', '#fff4e0', 400, 0.55)
    for (x, y, w, op) in [(260, 220, 360, 0.9), (820, 140, 280, 0.8), (1180, 300, 420, 0.85), (1760, 200, 260, 0.8),
                          (560, 480, 300, 0.6)]:
        cloud(s, rng, x, y, w, '#ffffff', '#e8eff6', '#c0d0e0', op)
    for i in range(8):
        streak(s, rng.uniform(0, 1700), rng.uniform(620, 900), rng.uniform(200, 500), '#ffffff', 0.4)
    s.save(out + '/sky_snow.svg')

    s = SVG(FAR_W, FAR_H)
    h1, p1 = peaks_fun(rng, FAR_W, 6, 600, 220, 380, 200, 320, noise_amp=8, sharp=1.15)
    ridge_layer(s, h1, '#9fb4cc', '#c8d6e4', '#dfe8f2', 3)
    facet_shade(s, h1, p1, '#b8cade', 0.8)
    snow_caps(s, h1, p1, '#f4f8fc', '#d4e0ee', 0.38)
    h2, p2 = peaks_fun(rng, FAR_W, 8, 665, 100, 240, 140, 240, noise_amp=8, sharp=1.2)
    ridge_layer(s, h2, '#7890ae', '#aabcd2', '#c4d2e2', 3)
    facet_shade(s, h2, p2, '#90a6c2', 0.8)
    snow_caps(s, h2, p2, '#eef4fa', '#c6d4e6', 0.45)
    s.rect(0, FAR_H - 120, FAR_W, 120, s.lin([(0, '#e6eef6', 0), (1, '#e6eef6', 0.85)]))
    s.save(out + '/far_snow.svg')

    s = SVG(NEAR_W, NEAR_H)
    base = Periodic(rng, NEAR_W, 4, 3)
    hb = lambda x: 420 + 40 * base(x)
    for i in range(11):
        x = (i + rng.uniform(0.0, 1.0)) * NEAR_W / 11
        it, ext = pine_tree(s, rng, rng.uniform(170, 250), '#4e6a7a', '#6a8696', '#e8f0f6', '#c4d4e2', '#4a4a4e')
        s.wrapped(it, x, ext, hb(x % NEAR_W) + 30)
    ridge_layer(s, hb, '#e6eef6', '#c8d8e8', '#ffffff', 5)
    for i in range(9):
        x = (i + rng.uniform(0.1, 0.9)) * NEAR_W / 9
        it, ext = pine_tree(s, rng, rng.uniform(200, 300), '#1f3a44', '#2f5260', '#ffffff', '#c8d8e8', '#3a2e2a')
        s.wrapped(it, x, ext, NEAR_H - 50)
    hf = lambda x: 540 + 14 * base(x * 2 % NEAR_W)
    ridge_layer(s, hf, '#f4f8fc', '#d0dcea', '#ffffff', 4)
    s.path(band_d(lambda x: hf(x) + 20, lambda x: hf(x) + 30, NEAR_W), '#c0d0e2', 0.6)
    s.save(out + '/near_snow.svg')

    ground_generic(out + '/ground_snow.svg', rng, lip_light='#ffffff', lip='#eaf2f8', lip_dark='#b8cce0',
                   earth=['#6a7688', '#5c687a', '#4e5a6c', '#424c5c'], stone=('#8090a4', '#a8b6c8', '#505c6e'),
                   blades=None, lip_th=40, amp=7)

    def drifts(s, rng, base):
        for i in range(6):
            x = (i + rng.uniform(0.1, 0.9)) * FO_W / 6
            w = rng.uniform(160, 260)
            h = rng.uniform(40, 75)
            items = []
            s.ellipse(0, 0, w / 2, h, '#6e86a4', out=items)
            s.ellipse(-6, -3, w / 2 - 6, h - 6, '#a6bad2', out=items)
            s.ellipse(-8, -h * 0.2, w / 2 - 20, h * 0.7, '#bccde0', out=items)
            s.ellipse(-w * 0.12, -h * 0.5, w * 0.2, h * 0.22, '#dae6f2', out=items)
            s.wrapped(items, x, w / 2 + 6, base(x % FO_W) + 16)
        s.path(silhouette_d(lambda x: base(x) + 10, FO_W, FO_H), '#9eb2ca')
        s.path(silhouette_d(lambda x: base(x) + 22, FO_W, FO_H), '#7890ae')
    fore_generic(out + '/fore_snow.svg', rng, base_col='#2a3440', base_hi='#3c4856',
                 kinds=['rock', 'shrub', 'rock'], leaf=('#3a3030', '#4a3c38'),
                 rockc=('#3a4452', '#56627a', '#262e3a'), blades=['#4a4038', '#3a3430'], snow=drifts)


def place_span(s, items, x, w, y=0):
    """Place a group whose content spans x..x+w, repeating it across the tile edge."""
    s.group(items, x, y)
    if x < 0:
        s.group(items, x + s.w, y)
    if x + w > s.w:
        s.group(items, x - s.w, y)


# ===================================================================== CITY
def windows_d(x0, y0, w, h, cw, ch, gx, gy, rng=None, p=1.0):
    d = ''
    y = y0 + gy
    while y + ch <= y0 + h - gy:
        x = x0 + gx
        while x + cw <= x0 + w - gx + 0.1:
            if rng is None or rng.random() < p:
                d += 'M%s %sh%sv%sh%sz' % (f(x), f(y), f(cw), f(ch), f(-cw))
            x += cw + gx
        y += ch + gy
    return d


def building(s, rng, w, h, body, side, rim, win, lit, lit_p=0.2, damaged=False, style=0):
    """Building standing on (0,0), spanning x=0..w."""
    items = []
    if damaged:
        pts = [(0, 0), (0, -h)]
        n = 6
        for k in range(1, n):
            pts.append((w * k / n, -h + rng.uniform(0, h * 0.25)))
        pts += [(w, -h * 0.85), (w, 0)]
        s.path(poly_d(pts), body, out=items)
    else:
        s.rect(0, -h, w, h, body, out=items)
        s.rect(-3, -h - 6, w + 6, 8, rim, out=items)
        if style == 1:
            s.rect(w * 0.3, -h - 30, w * 0.4, 26, body, out=items)
            s.rect(w * 0.3 - 2, -h - 33, w * 0.4 + 4, 5, rim, out=items)
        if style == 2:
            s.line(w * 0.5, -h - 6, w * 0.5, -h - 70, body, 3, out=items)
            s.circle(w * 0.5, -h - 72, 3, '#ff5040', out=items)
    s.rect(w * 0.78, -h * (0.85 if damaged else 1), w * 0.22, h * (0.85 if damaged else 1), side, out=items)
    top = -h * (0.72 if damaged else 1)
    d = windows_d(0, top, w * 0.78, -top - 20, 10, 14, 8, 10)
    if d:
        s.path(d, win, out=items)
    d = windows_d(0, top, w * 0.78, -top - 20, 10, 14, 8, 10, rng, lit_p)
    if d:
        s.path(d, lit, out=items)
    return items


def look_city(out):
    rng = random.Random(505)
    s = sky_base([(0, '#262a42'), (0.4, '#5a4a62'), (0.72, '#c07a62'), (1, '#f0b070')])
    sun(s, 1300, 560, 80, '#ffe0a8', '#ffb070', 500, 0.55)
    for (x, y, w, op) in [(300, 260, 460, 0.8), (900, 160, 360, 0.7), (1650, 300, 420, 0.75), (1150, 420, 300, 0.5)]:
        cloud(s, rng, x, y, w, '#8a6a78', '#6a5268', '#4a3a52', op)
    # smoke columns rising from the distance
    for sx in (520, 1580):
        items = []
        for k in range(10):
            r = 30 + k * 9
            s.circle(sx + k * 24 + rng.uniform(-10, 10), 800 - k * 62, r, '#3a3440', out=items)
        s.group(items, op=0.45)
    for i in range(6):
        streak(s, rng.uniform(0, 1700), rng.uniform(640, 860), rng.uniform(200, 500), '#ffd0a0', 0.3)
    s.save(out + '/sky_city.svg')

    s = SVG(FAR_W, FAR_H)
    # two rows of distant towers
    for row, (col, side, win, lit, y0, hmin, hmax) in enumerate([
            ('#8a7890', '#7a6a84', '#9a8aa0', '#f0c890', 700, 160, 380),
            ('#5e5676', '#52496a', '#6a6280', '#ffd080', 700, 100, 300)]):
        x = rng.uniform(-30, 0)
        while x < FAR_W:
            w = rng.uniform(60, 150)
            h = rng.uniform(hmin, hmax)
            it = building(s, rng, w, h, col, side, side, win, lit, 0.12 if row else 0.05,
                          damaged=rng.random() < 0.2, style=rng.choice([0, 0, 1, 2]))
            place_span(s, it, x, w + 80, y0)
            x += w + rng.uniform(-10, 20)
    s.rect(0, FAR_H - 160, FAR_W, 160, s.lin([(0, '#c89080', 0), (1, '#c89080', 0.7)]))
    s.rect(0, FAR_H - 20, FAR_W, 20, '#6a5a70')
    s.save(out + '/far_city.svg')
    look_city_rest(out, rng)

def water_tower(s, col, hi, sh):
    it = []
    for lx in (-30, 30):
        s.line(lx, 0, lx * 0.6, -90, col, 5, out=it)
    s.line(-30, -30, 30, -60, col, 3, out=it)
    s.line(30, -30, -30, -60, col, 3, out=it)
    s.rect(-34, -150, 68, 62, col, rx=6, out=it)
    s.rect(-34, -150, 16, 62, hi, rx=6, out=it)
    s.path(poly_d([(-38, -150), (0, -180), (38, -150)]), sh, out=it)
    return it


def crane(s, col, h, jib):
    it = []
    d = 'M-8 0V%sM8 0V%s' % (f(-h), f(-h))
    y = 0
    while y > -h + 20:
        d += 'M-8 %sL8 %s' % (f(y), f(y - 20))
        y -= 20
    d += 'M%s %sH%s' % (f(-jib * 0.3), f(-h), f(jib))
    d += 'M0 %sL%s %s' % (f(-h - 30), f(jib * 0.9), f(-h))
    d += 'M0 %sL%s %s' % (f(-h - 30), f(-jib * 0.3), f(-h))
    d += 'M%s %sV%s' % (f(jib * 0.7), f(-h), f(-h + 90))
    s.path(d, None, stroke=col, sw=4, out=it)
    s.rect(-jib * 0.3, -h + 2, 30, 22, col, out=it)
    s.rect(jib * 0.7 - 10, -h + 90, 20, 12, col, out=it)
    return it


def look_city_rest(out, rng):
    s = SVG(NEAR_W, NEAR_H)
    x = rng.uniform(-40, 0)
    k = 0
    while x < NEAR_W - 40:
        w = rng.uniform(110, 220)
        h = rng.uniform(200, 430)
        dmg = rng.random() < 0.3
        it = building(s, rng, w, h, '#3a3448', '#2c283a', '#56506a', '#4a4560', '#ffc860', 0.22,
                      damaged=dmg, style=rng.choice([0, 1, 2]))
        if dmg:
            # broken floor slabs and rebar
            s.rect(-6, -h * 0.6, w * 0.5, 6, '#56506a', out=it)
            s.line(w * 0.3, -h * 0.82, w * 0.36, -h * 0.95, '#56506a', 2, out=it)
        place_span(s, it, x, w + 10, 560)
        if k == 2:
            s.group(water_tower(s, '#2c283a', '#4a4560', '#221e2e'), x + w * 0.5, 560 - h)
        if k == 5:
            s.group(crane(s, '#2c283a', 430, 260), x + w + 30, 560)
        x += w + rng.uniform(10, 50)
        k += 1
    # wall / fence line in front
    s.rect(0, 520, NEAR_W, 80, '#2a2636')
    s.rect(0, 516, NEAR_W, 8, '#4a4458')
    d = ''
    for i in range(0, NEAR_W + 1, 40):
        d += 'M%d 516V470' % i
    d += 'M0 478H%d' % NEAR_W
    s.path(d, None, stroke='#2a2636', sw=3)
    for i in range(0, NEAR_W, 200):
        s.rect(i + 20, 532, 150, 30, '#342f42', rx=3)
    s.save(out + '/near_city.svg')

    # ground: sidewalk curb on top, asphalt road below with lane markings
    s = SVG(GR_W, GR_H)
    s.rect(0, 30, GR_W, 30, '#8a8a94')
    s.rect(0, 30, GR_W, 6, '#b4b4bc')
    d = ''.join('M%d 36v24' % x for x in range(0, GR_W + 1, 128))
    s.path(d, None, stroke='#6e6e78', sw=3)
    s.rect(0, 60, GR_W, 14, '#c8c8cc')
    s.rect(0, 60, GR_W, 3, '#e6e6ea')
    s.rect(0, 74, GR_W, 8, '#5a5a62')
    s.rect(0, 82, GR_W, GR_H - 82, s.lin([(0, '#3c3c44'), (1, '#2c2c32')]))
    d = ''.join('M%d 150h64v8h-64z' % (x + 32) for x in range(0, GR_W, 128))
    s.path(d, '#e8c040')
    rng2 = random.Random(77)
    for i in range(10):
        x = rng2.uniform(0, GR_W)
        y = rng2.uniform(95, 240)
        items = []
        s.path('M0 0l%s %sl%s %sl%s %s' % (f(rng2.uniform(10, 20)), f(rng2.uniform(-4, 4)), f(rng2.uniform(8, 16)),
               f(rng2.uniform(-6, 6)), f(rng2.uniform(6, 12)), f(rng2.uniform(-4, 4))), None, stroke='#22222a', sw=2, out=items)
        s.wrapped(items, x, 50, y)
    for i in range(5):
        x = rng2.uniform(0, GR_W)
        items = []
        s.ellipse(0, 0, 34, 8, '#26262c', out=items)
        s.ellipse(0, -2, 28, 5, '#1c1c22', out=items)
        s.wrapped(items, x, 40, rng2.uniform(110, 230))
    s.save(out + '/ground_city.svg')

    # fore: jersey barriers, sandbags, rubble
    s = SVG(FO_W, FO_H)
    rng2 = random.Random(78)
    base = lambda x: FO_H - 30
    rub = []
    for i in range(40):
        x = rng2.uniform(0, FO_W)
        r = rng2.uniform(8, 22)
        rub.append((x, r))
    def jersey(w):
        it = []
        s.path(poly_d([(-w / 2, 0), (-w / 2 + 12, -22), (-w / 2 + 22, -70), (w / 2 - 22, -70), (w / 2 - 12, -22), (w / 2, 0)]), '#6a6a70', out=it)
        s.path(poly_d([(-w / 2 + 22, -70), (w / 2 - 22, -70), (w / 2 - 20, -64), (-w / 2 + 20, -64)]), '#8e8e94', out=it)
        s.path(poly_d([(w / 2 - 22, -70), (w / 2 - 12, -22), (w / 2, 0), (w / 2 - 18, 0)]), '#4a4a52', out=it)
        for k in range(4):
            s.rect(-w / 2 + 16 + k * (w - 32) / 4, -18, (w - 32) / 8, 10, '#d8b020', out=it)
            s.rect(-w / 2 + 16 + k * (w - 32) / 4 + (w - 32) / 8, -18, (w - 32) / 8, 10, '#2a2a2a', out=it)
        return it
    def sandbags(n):
        it = []
        for row in range(3):
            for k in range(n - row):
                x = (k - (n - row - 1) / 2.0) * 40
                y = -14 - row * 22
                s.ellipse(x, y + 3, 22, 13, '#4a4030', out=it)
                s.ellipse(x, y, 21, 12, '#7a6a4a', out=it)
                s.ellipse(x - 5, y - 5, 12, 4, '#9a8a64', out=it)
        return it
    objs = [(130, jersey(180), 100), (430, sandbags(4), 90), (700, jersey(170), 95), (920, sandbags(3), 80)]
    for x, it, ext in objs:
        s.wrapped(it, x, ext, base(x) + 6)
    # rebar sticking out of rubble
    d = ''
    for i in range(8):
        x = rng2.uniform(0, FO_W)
        d += 'M%s %sl%s %s' % (f(x), f(FO_H - 30), f(rng2.uniform(-20, 20)), f(-rng2.uniform(30, 70)))
    s.path(d, None, stroke='#3a2a22', sw=3)
    items = []
    for x, r in rub:
        for off in (0, FO_W, -FO_W):
            xx = x + off
            if -r < xx < FO_W + r:
                s.path(poly_d([(xx - r, FO_H - 24), (xx - r * 0.4, FO_H - 24 - r), (xx + r * 0.6, FO_H - 24 - r * 0.7), (xx + r, FO_H - 24)]),
                       '#4a4650', out=items)
    s.group(items)
    s.rect(0, FO_H - 30, FO_W, 30, '#24222a')
    s.rect(0, FO_H - 30, FO_W, 4, '#3a3842')
    s.save(out + '/fore_city.svg')


# ================================================================= FORTRESS
def look_fortress(out):
    rng = random.Random(606)
    s = sky_base([(0, '#160c1e'), (0.4, '#40182e'), (0.72, '#98302a'), (1, '#ee7a34')])
    sun(s, 700, 600, 110, '#ffb070', '#ff7a3a', 600, 0.5, rings=False)
    for (x, y, w, op) in [(350, 230, 500, 0.85), (1100, 150, 420, 0.8), (1700, 330, 440, 0.8), (1300, 480, 300, 0.6),
                          (150, 520, 300, 0.6)]:
        cloud(s, rng, x, y, w, '#7a3a40', '#4a2232', '#2e1424', op)
    for i in range(60):
        x, y = rng.uniform(0, SKY_W), rng.uniform(300, 1000)
        s.circle(x, y, rng.uniform(1.5, 3.5), '#ffb050', rng.uniform(0.4, 0.9))
    s.save(out + '/sky_fortress.svg')

    s = SVG(FAR_W, FAR_H)
    h1, p1 = peaks_fun(rng, FAR_W, 3, 640, 300, 380, 380, 520, noise_amp=6, sharp=1.0)
    # flatten the tops into craters
    hc = lambda x: max(h1(x), 640 - 330)
    ridge_layer(s, hc, '#5a2a3a', '#a0503e', '#7a3a44', 3)
    facet_shade(s, hc, p1, '#6e3444', 0.8)
    for cx, ph, pw in p1:
        items = []
        top = hc(cx) - 640
        s.ellipse(0, top + 2, 70, 12, '#ff9a3a', 0.4, out=items)
        s.ellipse(0, top + 3, 48, 6, '#ffd070', out=items)
        # lava streams
        d = ''
        for sgn in (-1, 1):
            d += 'M%s %sQ%s %s %s %s' % (f(sgn * 24), f(top + 6), f(sgn * 36), f(top + 80), f(sgn * 70 + rng.uniform(-10, 10)), f(top + 160))
        s.path(d, None, stroke='#ff8a30', sw=5, out=items)
        s.path(d, None, stroke='#ffd070', sw=2, out=items)
        # ash plume
        for k in range(4):
            s.circle(k * 22 + rng.uniform(-8, 8), top - 30 - k * 40, 22 + k * 9, '#3a2030', 0.5, out=items)
        s.wrapped(items, cx, pw * 0.3 + 120, 640)
    h2 = lambda x: 660 + 10 * math.sin(2 * math.pi * x / FAR_W * 5)
    ridge_layer(s, h2, '#3a1a2a', '#6a3036', '#5a2a38', 3)
    # distant fortress towers on the front ridge
    for i in range(4):
        x = (i + 0.5) * FAR_W / 4 + rng.uniform(-80, 80)
        it = []
        tw = rng.uniform(30, 50)
        th = rng.uniform(120, 200)
        s.rect(-tw / 2, -th, tw, th + 20, '#2e1624', out=it)
        s.path(poly_d([(-tw / 2 - 6, -th), (0, -th - 40), (tw / 2 + 6, -th)]), '#2e1624', out=it)
        s.rect(-4, -th * 0.7, 8, 12, '#ff9a40', out=it)
        s.rect(-tw * 2, -50, tw * 4, 70, '#2e1624', out=it)
        d = ''.join('M%s -50h10v-12h-10z' % f(-tw * 2 + k * 20) for k in range(int(tw * 4 / 20)))
        s.path(d, '#2e1624', out=it)
        s.wrapped(it, x, tw * 2 + 10, h2(x % FAR_W))
    s.rect(0, FAR_H - 110, FAR_W, 110, s.lin([(0, '#c05a3a', 0), (1, '#c05a3a', 0.55)]))
    s.save(out + '/far_fortress.svg')

    s = SVG(NEAR_W, NEAR_H)
    wall_top = 360
    body, dark, rim, glow = '#2c1c26', '#1e121a', '#5a3a40', '#ff9a3a'
    s.rect(0, wall_top, NEAR_W, NEAR_H - wall_top, s.lin([(0, body), (1, dark)]))
    s.rect(0, wall_top, NEAR_W, 6, rim)
    d = ''.join('M%d %dh28v-26h-28z' % (x, wall_top) for x in range(6, NEAR_W, 50))
    s.path(d, body)
    d = ''.join('M%d %dh28v4h-28z' % (x, wall_top - 26) for x in range(6, NEAR_W, 50))
    s.path(d, rim)
    # block courses
    d = ''
    for row, y in enumerate(range(wall_top + 40, NEAR_H, 44)):
        d += 'M0 %dH%d' % (y, NEAR_W)
        for x in range(0 if row % 2 else 40, NEAR_W + 1, 80):
            d += 'M%d %dv44' % (x, y)
    s.path(d, None, stroke='#1a0e16', sw=3)
    # towers
    for i in range(3):
        x = (i + rng.uniform(0.25, 0.75)) * NEAR_W / 3
        tw = rng.uniform(120, 160)
        th = rng.uniform(380, 470)
        it = []
        top = -th
        s.rect(-tw / 2, top, tw, th, body, out=it)
        s.rect(tw * 0.2, top, tw * 0.3, th, dark, out=it)
        s.rect(-tw / 2 - 10, top - 10, tw + 20, 18, rim, out=it)
        d = ''.join('M%s %sh18v-24h-18z' % (f(-tw / 2 - 10 + k * 30), f(top - 10)) for k in range(int((tw + 20) / 30) + 1) if -tw / 2 - 10 + k * 30 + 18 <= tw / 2 + 10)
        s.path(d, body, out=it)
        for k in range(3):
            s.rect(-12, top + 50 + k * 90, 24, 40, glow, rx=12, out=it)
            s.rect(-7, top + 58 + k * 90, 14, 28, '#ffd080', rx=7, out=it)
        # banner
        s.path(poly_d([(-tw * 0.35, top + 20), (-tw * 0.05, top + 20), (-tw * 0.05, top + 170), (-tw * 0.2, top + 145), (-tw * 0.35, top + 170)]),
               '#8a1a1e', out=it)
        s.line(0, top - 10, 0, top - 80, '#1a0e16', 4, out=it)
        s.path(poly_d([(0, top - 80), (46, top - 68), (0, top - 56)]), '#b0242a', out=it)
        s.wrapped(it, x, tw / 2 + 50, NEAR_H)
    # pipes with smoke
    for i in range(2):
        x = (i + 0.5) * NEAR_W / 2 + 180
        it = []
        s.rect(-14, -180, 28, 180, '#3a2a30', out=it)
        s.rect(-14, -180, 8, 180, '#5a4048', out=it)
        s.rect(-18, -190, 36, 12, '#4a3a40', out=it)
        for k in range(4):
            s.circle(k * 14, -200 - k * 30, 16 + k * 6, '#3a2a34', 0.6, out=it)
        s.wrapped(it, x, 120, wall_top + 10)
    # glowing slit windows along the wall
    d = ''.join('M%d 430h10v36h-10z' % x for x in range(60, NEAR_W, 160))
    s.path(d, glow)
    s.save(out + '/near_fortress.svg')

    def lava(s, rng, top):
        d = ''
        for i in range(7):
            x = (i + rng.uniform(0.1, 0.9)) * GR_W / 7
            y = top(x) + 40
            pts = [(x, y)]
            for k in range(5):
                x += rng.uniform(-25, 25)
                y += rng.uniform(20, 40)
                pts.append((x, y))
            d += poly_d(pts, close=False)
        s.path(d, None, stroke='#ff6a20', sw=7, op=0.5)
        s.path(d, None, stroke='#ffc050', sw=2.5)
    ground_generic(out + '/ground_fortress.svg', rng, lip_light='#6a4a4a', lip='#3a2a2e', lip_dark='#1e1418',
                   earth=['#2a1e22', '#241a1e', '#1e161a', '#181216'], stone=('#3a2e32', '#5a4448', '#141010'),
                   blades=None, amp=8, extra=lava)

    def spikes(s, rng, base):
        # anti-tank hedgehogs with molten glow on the edges
        for x in (260, 760):
            it = []
            for a, b in ((-50, 40), (50, -40)):
                s.path('M%d 0L%d -70' % (a, b), None, stroke='#1a1214', sw=12, out=it)
                s.path('M%d -2L%d -70' % (a, b), None, stroke='#6a3a30', sw=3, out=it)
            s.path('M0 10L0 -84', None, stroke='#1a1214', sw=12, out=it)
            s.wrapped(it, x, 60, base(x) + 4)
    fore_generic(out + '/fore_fortress.svg', rng, base_col='#120a0e', base_hi='#5a2a20',
                 kinds=['rock', 'rock', 'rock'], leaf=('#1a1014', '#22161a'),
                 rockc=('#1c1216', '#6a3024', '#0c0608'), blades=['#1a1014', '#2a1614'], snow=spikes)



# ============================================================ MENU SCREENS
def blob_d(rng, cx, cy, rx, ry, n=28, rough=0.18):
    nz = Periodic(rng, 1.0, 6, 2)
    pts = []
    for k in range(n):
        a = 2 * math.pi * k / n
        r = 1 + rough * nz(k / n)
        pts.append((cx + math.cos(a) * rx * r, cy + math.sin(a) * ry * r))
    return poly_d(pts)


def map_bg(out):
    rng = random.Random(707)
    s = SVG(SKY_W, SKY_H)
    s.rect(0, 0, SKY_W, SKY_H, s.lin([(0, '#1c4a6e'), (1, '#123650')]))
    s.rect(0, 0, SKY_W, SKY_H, s.rad([(0, '#2a6a90', 0.7), (1, '#2a6a90', 0)]))
    # grid
    d = ''.join('M%d 0V1080' % x for x in range(0, SKY_W + 1, 120)) + ''.join('M0 %dH1920' % y for y in range(0, SKY_H + 1, 120))
    s.path(d, None, stroke='#5a9ac0', sw=1.5, op=0.35)
    pts = [(300, 760), (560, 520), (820, 720), (1080, 470), (1340, 700), (1600, 430)]
    looks = [('#5aa848', '#3f8a34', '#8fd46a'), ('#e0b070', '#c08a48', '#f4d49a'), ('#2f7058', '#1f5040', '#4f9a78'),
             ('#e8f0f6', '#b8cade', '#ffffff'), ('#8a8a96', '#5e5e6a', '#b0b0ba'), ('#6a2a2a', '#421a1e', '#c0502a')]
    sizes = [(170, 150), (160, 150), (160, 150), (170, 150), (160, 150), (190, 170)]
    for (x, y), (rx, ry) in zip(pts, sizes):
        s.path(blob_d(random.Random(x), x, y + 10, rx + 45, ry + 40), '#3f8ab0', 0.55)   # shallow water
    for (x, y), (c, dk, hi), (rx, ry) in zip(pts, looks, sizes):
        s.path(blob_d(rng, x, y + 18, rx, ry), dk)         # cliff / shadow side
        s.path(blob_d(rng, x, y, rx, ry), c)
        # relief marks per territory
        it = []
        for k in range(6):
            a = rng.uniform(0, 2 * math.pi)
            r = rng.uniform(85, 130)
            mx, my = math.cos(a) * r * 0.9, math.sin(a) * r * 0.7
            s.path(poly_d([(mx - 18, my + 10), (mx, my - 16), (mx + 18, my + 10)]), dk, out=it)
            s.path(poly_d([(mx - 18, my + 10), (mx, my - 16), (mx - 2, my + 10)]), hi, out=it)
        s.group(it, x, y)
    # small extra islets
    for _ in range(14):
        x, y = rng.uniform(60, 1860), rng.uniform(80, 1020)
        if min(math.hypot(x - px, y - py) for px, py in pts) < 300:
            continue
        r = rng.uniform(18, 50)
        s.path(blob_d(rng, x, y, r * 1.4, r), '#3f8ab0', 0.5)
        s.path(blob_d(rng, x, y, r, r * 0.7), '#7a9a6a')
    # route: dashes between markers, stopping short of the marker discs
    d = ''
    for (x1, y1), (x2, y2) in zip(pts, pts[1:]):
        L = math.hypot(x2 - x1, y2 - y1)
        ux, uy = (x2 - x1) / L, (y2 - y1) / L
        t = 70
        while t < L - 70:
            d += 'M%s %sL%s %s' % (f(x1 + ux * t), f(y1 + uy * t), f(x1 + ux * (t + 16)), f(y1 + uy * (t + 16)))
            t += 30
    s.path(d, None, stroke='#1a1a22', sw=10, op=0.35)
    s.path(d, None, stroke='#ffe08a', sw=6, extra=' stroke-linecap="round"')
    for x, y in pts:
        s.circle(x, y + 8, 58, '#000000', 0.25)
        s.circle(x, y, 58, None, stroke='#ffe08a', sw=3, op=0.6)
    # compass rose (lower right)
    cx, cy = 1760, 900
    s.circle(cx, cy, 96, '#0e2a40', 0.6)
    s.circle(cx, cy, 90, None, stroke='#e8dcb0', sw=3)
    s.circle(cx, cy, 70, None, stroke='#e8dcb0', sw=1.5)
    for k in range(8):
        a = math.pi / 4 * k - math.pi / 2
        L = 86 if k % 2 == 0 else 50
        w = 16 if k % 2 == 0 else 10
        tip = (cx + math.cos(a) * L, cy + math.sin(a) * L)
        l = (cx + math.cos(a - math.pi / 2) * w, cy + math.sin(a - math.pi / 2) * w)
        r = (cx + math.cos(a + math.pi / 2) * w, cy + math.sin(a + math.pi / 2) * w)
        s.path(poly_d([(cx, cy), l, tip]), '#e8dcb0')
        s.path(poly_d([(cx, cy), tip, r]), '#b0473a' if k == 0 else '#9a8a60')
    s.circle(cx, cy, 8, '#e8dcb0')
    # frame
    s.path('M14 14H1906V1066H14Z', None, stroke='#e8dcb0', sw=4, op=0.7)
    s.path('M30 30H1890V1050H30Z', None, stroke='#e8dcb0', sw=1.5, op=0.5)
    d = ''
    for x in range(30, 1891, 60):
        d += 'M%d 30v%dM%d 1050v%d' % (x, 10 if x % 120 == 30 else 5, x, -(10 if x % 120 == 30 else 5))
    s.path(d, None, stroke='#e8dcb0', sw=2, op=0.6)
    s.save(out + '/map_bg.svg')


def home_bg(out):
    rng = random.Random(808)
    s = sky_base([(0, '#1a1238'), (0.35, '#4a2456'), (0.62, '#c2485a'), (0.8, '#f28a4a'), (1, '#ffc46a')])
    sun(s, 1380, 820, 160, '#ffd890', '#ffa050', 700, 0.55)
    for k in range(5):
        s.rect(1180 - k * 20, 770 + k * 26, 400 + k * 40, 8, '#c2485a', 0.55)
    for i in range(60):
        s.circle(rng.uniform(0, SKY_W), rng.uniform(0, 330), rng.uniform(0.8, 2), '#ffffff', rng.uniform(0.3, 0.8))
    # searchlight beams
    for bx, ang in ((260, -30), (480, -14), (1560, 12), (1760, 26)):
        a = math.radians(ang)
        L = 1100
        tx, ty = bx + math.sin(a) * L, 1000 - math.cos(a) * L
        w = 90
        s.path(poly_d([(bx - 6, 1000), (tx - w, ty), (tx + w, ty), (bx + 6, 1000)]),
               s.lin([(0, '#fff6d0', 0), (1, '#fff6d0', 0.35)], x1=tx / SKY_W * 0, y1=0, x2=0, y2=1))
    # hills
    layers = [(760, 90, '#6a2a4a', '#8a3a52'), (850, 80, '#3e1a36', '#5a2440'), (950, 60, '#1e0e20', '#2e1630')]
    for j, (base, amp, col, rim) in enumerate(layers):
        nz = Periodic(rng, SKY_W, 4 + j, 3)
        h = lambda x, base=base, amp=amp, nz=nz: base + amp * nz(x)
        s.path(silhouette_d(lambda x: h(x) - 4, SKY_W, SKY_H, 10), rim)
        s.path(silhouette_d(h, SKY_W, SKY_H, 10), col)
    # helicopter silhouette, flying right
    it = []
    c = '#140a18'
    s.ellipse(0, 0, 120, 44, c, out=it)
    s.path('M100 -10L300 -4L300 8L90 22Z', c, out=it)
    s.path('M280 -6L310 -46L326 -46L306 8Z', c, out=it)
    s.rect(-30, -56, 60, 16, c, out=it)
    s.rect(-4, -70, 8, 20, c, out=it)
    s.rect(-290, -76, 580, 7, c, rx=3, out=it)
    s.path('M-90 40L-100 70M60 40L70 70M-130 70H120', None, stroke=c, sw=7, out=it)
    s.path('M-110 -8Q-110 -36 -60 -38L-40 -4Z', '#3a2440', out=it)
    s.circle(306, -46, 24, None, stroke=c, sw=4, out=it)
    s.group(it, 620, 560)
    # ground band
    s.rect(0, 1040, SKY_W, 40, '#120812')
    s.save(out + '/home_bg.svg')


def hangar_bg(out):
    rng = random.Random(909)
    s = SVG(SKY_W, SKY_H)
    s.rect(0, 0, SKY_W, SKY_H, s.lin([(0, '#1e232c'), (0.7, '#39404c'), (1, '#2a2e36')]))
    # back wall with corrugated panels
    d = ''.join('M%d 180V760' % x for x in range(0, SKY_W, 24))
    s.rect(0, 180, SKY_W, 580, s.lin([(0, '#4a525e'), (1, '#5a626e')]))
    s.path(d, None, stroke='#3c434e', sw=6)
    d = ''.join('M%d 180V760' % (x + 8) for x in range(0, SKY_W, 24))
    s.path(d, None, stroke='#6a7380', sw=2, op=0.6)
    for x in range(0, SKY_W, 320):
        s.rect(x, 180, 22, 580, '#2e343e')
        s.rect(x + 4, 180, 5, 580, '#59616e')
    s.rect(0, 440, SKY_W, 14, '#2e343e')
    # big door opening at right, dusk sky outside
    s.rect(1380, 260, 460, 500, s.lin([(0, '#2a3a5a'), (0.7, '#c0705a'), (1, '#e8a060')]))
    s.path('M1380 700L1480 640L1560 670L1660 620L1760 660L1840 630V760H1380Z', '#1a1c24')
    d = ''.join('M%d 260V760' % x for x in range(1380, 1841, 115))
    s.path(d, None, stroke='#2a303a', sw=10)
    s.rect(1370, 250, 480, 14, '#2e343e')
    s.rect(1360, 250, 14, 510, '#2e343e')
    s.rect(1840, 250, 14, 510, '#2e343e')
    # hazard stripes above the door
    d = ''.join('M%d 224l26 0l-20 26h-26z' % x for x in range(1380, 1840, 52))
    s.rect(1370, 224, 480, 26, '#d8a820')
    s.path(d, '#1a1a1a')
    # ceiling and trusses
    s.rect(0, 0, SKY_W, 180, s.lin([(0, '#14181e'), (1, '#242a32')]))
    d = 'M0 170H1920M0 40H1920'
    for x in range(0, SKY_W + 1, 160):
        d += 'M%d 40L%d 170L%d 40' % (x, x + 80, x + 160)
    s.path(d, None, stroke='#3a414c', sw=8)
    # hanging lamps with warm glow
    for x in (300, 760, 1220, 1680):
        s.circle(x, 240, 360, s.rad([(0, '#ffcf80', 0.45), (0.5, '#ffb060', 0.12), (1, '#ffb060', 0)]))
        s.line(x, 170, x, 215, '#15181e', 4)
        s.path('M%d 215h36l24 30h-84z' % (x - 18), '#2a2e36')
        s.ellipse(x, 247, 40, 8, '#fff0c0')
    # light cones to the floor
    for x in (300, 760):
        s.path(poly_d([(x - 40, 250), (x + 40, 250), (x + 260, 900), (x - 260, 900)]),
               s.lin([(0, '#ffd890', 0.22), (1, '#ffd890', 0)]))
    # floor
    s.rect(0, 760, SKY_W, 320, s.lin([(0, '#4a4540'), (1, '#24221f')]))
    s.rect(0, 760, SKY_W, 8, '#6a645c')
    d = ''
    for k in range(-12, 25):
        x = 960 + k * 160
        d += 'M%d 768L%d 1080' % (960 + k * 60, x)
    for y in (800, 850, 920, 1010):
        d += 'M0 %dH1920' % y
    s.path(d, None, stroke='#2e2b27', sw=2, op=0.7)
    # crates and barrels at the sides
    for x, w, h in ((80, 140, 120), (200, 110, 90), (1720, 150, 130)):
        s.rect(x, 770 - h + 30, w, h, '#6a5434')
        s.rect(x, 770 - h + 30, w, 8, '#8a7048')
        s.path('M%d %dL%d %dM%d %dL%d %d' % (x, 770 - h + 30, x + w, 800, x + w, 770 - h + 30, x, 800), None, stroke='#4a3a24', sw=6)
    for x in (1600, 1650):
        s.rect(x, 700, 44, 100, '#7a2a22', rx=6)
        s.rect(x, 716, 44, 6, '#4a1a16')
        s.rect(x, 770, 44, 6, '#4a1a16')
        s.rect(x + 6, 704, 8, 92, '#a04a3a', rx=4)
    # platform (middle-left) where the helicopter preview stands
    px, py = 700, 860
    s.ellipse(px, py + 40, 420, 70, '#000000', 0.35)
    s.path('M%d %dL%d %dL%d %dL%d %dZ' % (px - 380, py, px + 380, py, px + 400, py + 50, px - 400, py + 50), '#2a2c30')
    s.ellipse(px, py, 380, 60, '#5a5e66')
    s.ellipse(px, py - 4, 360, 54, '#70757e')
    s.ellipse(px, py - 4, 250, 36, None)
    s.path('M%d %dA250 36 0 1 0 %d %dA250 36 0 1 0 %d %d' % (px - 250, py - 4, px + 250, py - 4, px - 250, py - 4), None,
           stroke='#e8c030', sw=5)
    s.ellipse(px, py - 4, 110, 16, None, )
    s.path('M%d %dh60M%d %dv22' % (px - 30, py - 4, px, py - 15), None, stroke='#e8c030', sw=6)
    # hazard band on the platform edge
    d = ''
    for k in range(-19, 20):
        x = px + k * 20
        d += 'M%d %dl10 0l-6 22h-10z' % (x, py + 24)
    s.path(poly_d([(px - 390, py + 24), (px + 390, py + 24), (px + 396, py + 46), (px - 396, py + 46)]), '#d8a820')
    s.path(d, '#1a1a1a')
    # rim lights on platform
    for k in range(-3, 4):
        s.circle(px + k * 110, py + 36 + abs(k) * 1, 5, '#ffdca0')
    s.save(out + '/hangar_bg.svg')


def menus(out):
    map_bg(out)
    home_bg(out)
    hangar_bg(out)


LOOKS = {'jungle': look_jungle, 'desert': look_desert, 'jungle2': look_jungle2, 'snow': look_snow,
         'city': look_city, 'fortress': look_fortress, 'menus': menus}

if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    which = sys.argv[2:] or list(LOOKS)
    os.makedirs(out, exist_ok=True)
    for name in which:
        LOOKS[name](out)
