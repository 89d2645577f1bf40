#!/usr/bin/env python3
"""Writes the game dancer: its smooth body meshes (Dancer/Mesh/*.mesh.json)
and one model per dancer state (Dancer/Dancer_State0 ... 3).

The figure keeps the joints the dance moves animate: "Body" (the torso,
bobbing round y = 1), "Body/Head", "Body/ArmL" and "Body/ArmR" (turning at
the shoulders) and "LegL"/"LegR" (turning at the hips). Everything else is
static parts hung under those joints. The dancer runs towards +x, its left
side is -z.

Each mesh is written fitted into the unit box round its centre; the part
that shows it carries the real size and centre, so the model's boxes are the
parts' true extents.

    python3 tools/dancer/make_dancer.py content/Resources
"""
import json
import math
import sys
from pathlib import Path

SEGMENTS = 20  # round every limb
HIP_Y = 0.80  # the legs' joints, above the ground
SHOULDER = (0.30, 0.245)  # height above the torso's joint, distance to the side
# The whole figure, over the rig's units: it stands about 2.1 tall, so it reads
# at the distance the camera keeps to show the way ahead.
FIGURE_SCALE = 1.15

SKIN = "#F1C9A5"
HAIR = "#4A2F23"
EYES = "#1E1A2B"
TROUSERS = "#343A5C"
SOLE = "#F4F4F8"

# Per state: shirt (and its glow), the cap and shoes' accent, the rim light,
# the model's scale. A rising state is brighter, glows and grows a little.
STATES = [
    {"shirt": "#D9D9D9", "accent": "#4FD8F0", "rim": [0.36, 0.95, 1.0, 0.9], "scale": 1.0},
    {"shirt": "#6FD3FF", "accent": "#5BEA72", "rim": [0.49, 1.0, 0.54, 0.9], "scale": 1.03},
    {"shirt": "#B58CFF", "glow": "#3A1F66", "accent": "#FF5FCB", "rim": [1.0, 0.42, 0.84, 0.9], "scale": 1.06},
    {"shirt": "#FFD25A", "glow": "#7A5A00", "accent": "#FF8A2A", "rim": [1.0, 0.82, 0.35, 1.0], "scale": 1.1},
]


def smooth_profile(points, steps=3):
    """Catmull-Rom through (y, a, b) rows: more rings, no kinks."""
    out = []
    for i in range(len(points) - 1):
        p0 = points[max(i - 1, 0)]
        p1, p2 = points[i], points[i + 1]
        p3 = points[min(i + 2, len(points) - 1)]
        for s in range(steps):
            t = s / steps
            t2, t3 = t * t, t * t * t
            out.append(tuple(
                0.5 * (2 * p1[k] + (-p0[k] + p2[k]) * t + (2 * p0[k] - 5 * p1[k] + 4 * p2[k] - p3[k]) * t2
                       + (-p0[k] + 3 * p1[k] - 3 * p2[k] + p3[k]) * t3) for k in range(3)))
    out.append(tuple(points[-1]))
    # The ends stay on the axis so the surface closes there.
    return [(y, max(a, 0.0), max(b, 0.0)) for y, a, b in out]


def lathe(profile, segments=SEGMENTS):
    """A closed surface round the y axis through rings (y, radius along x,
    radius along z); a ring of radius 0 is a single pole. Triangles wind
    counter-clockwise seen from outside."""
    positions, rings = [], []
    for y, a, b in profile:
        if a <= 1e-6 and b <= 1e-6:
            rings.append([len(positions)])
            positions.append((0.0, y, 0.0))
            continue
        ring = []
        for j in range(segments):
            t = 2 * math.pi * j / segments
            ring.append(len(positions))
            positions.append((a * math.cos(t), y, b * math.sin(t)))
        rings.append(ring)
    indices = []
    for lo, hi in zip(rings, rings[1:]):
        if len(lo) == 1 and len(hi) == 1:
            continue
        for j in range(segments):
            k = (j + 1) % segments
            if len(lo) == 1:
                indices += [lo[0], hi[j], hi[k]]
            elif len(hi) == 1:
                indices += [lo[j], hi[0], lo[k]]
            else:
                indices += [lo[j], hi[j], hi[k], lo[j], hi[k], lo[k]]
    return positions, indices


def ellipsoid(rx, ry, rz, rings=10):
    rows = []
    for i in range(rings + 1):
        phi = math.pi * i / rings
        rows.append((-ry * math.cos(phi), rx * math.sin(phi), rz * math.sin(phi)))
    return lathe(rows)


def turn(positions, axis, degrees):
    """Rotates points about the x or z axis (a proper rotation: windings hold)."""
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    out = []
    for x, y, z in positions:
        if axis == "x":
            out.append((x, y * c - z * s, y * s + z * c))
        else:
            out.append((x * c - y * s, x * s + y * c, z))
    return out


def clamp_below(positions, floor):
    return [(x, max(y, floor), z) for x, y, z in positions]


# The body's pieces, each in its joint's frame: (positions, indices).
def torso():
    rows = [(-0.36, 0, 0), (-0.34, 0.1, 0.12), (-0.28, 0.115, 0.165), (-0.12, 0.105, 0.15), (0.08, 0.12, 0.175),
            (0.26, 0.122, 0.198), (0.35, 0.11, 0.19), (0.41, 0.08, 0.13), (0.45, 0, 0)]
    return lathe(smooth_profile(rows))


def pelvis():
    rows = [(-0.35, 0, 0), (-0.34, 0.1, 0.14), (-0.3, 0.12, 0.172), (-0.22, 0.114, 0.163), (-0.2, 0, 0)]
    return lathe(smooth_profile(rows, 2))


def neck():
    rows = [(0.36, 0, 0), (0.37, 0.058, 0.06), (0.47, 0.054, 0.056), (0.55, 0.05, 0.052), (0.57, 0, 0)]
    return lathe(rows)


def face():
    return ellipsoid(0.132, 0.155, 0.125, 12)


def cap():
    # The crown: the top of a slightly larger head, closed underneath.
    rows = []
    for i in range(7):
        phi = (math.pi / 2) * i / 6
        rows.append((0.14 * math.sin(phi), 0.141 * math.cos(phi), 0.134 * math.cos(phi)))
    rows.insert(0, (0.0, 0, 0))
    rows[-1] = (rows[-1][0], 0, 0)
    return lathe(rows)


def brim():
    return ellipsoid(0.11, 0.016, 0.11, 6)


def hair():
    return ellipsoid(0.095, 0.1, 0.132, 8)


def eye():
    return ellipsoid(0.013, 0.024, 0.016, 6)


def sleeve():
    rows = [(0.05, 0, 0), (0.04, 0.07, 0.07), (-0.06, 0.075, 0.075), (-0.17, 0.067, 0.067), (-0.19, 0, 0)]
    return lathe(smooth_profile(rows, 2))


def arm():
    rows = [(-0.1, 0, 0), (-0.09, 0.054, 0.056), (-0.18, 0.052, 0.054), (-0.3, 0.046, 0.048), (-0.42, 0.043, 0.045),
            (-0.52, 0.036, 0.038), (-0.54, 0, 0)]
    return lathe(smooth_profile(rows))


def hand():
    return ellipsoid(0.058, 0.078, 0.038, 8)


def thumb():
    return ellipsoid(0.018, 0.035, 0.018, 6)


def leg():
    rows = [(0.06, 0, 0), (0.03, 0.092, 0.086), (-0.08, 0.088, 0.084), (-0.38, 0.068, 0.066), (-0.55, 0.061, 0.06),
            (-0.72, 0.059, 0.059), (-0.74, 0, 0)]
    return lathe(smooth_profile(rows))


def shoe():
    # Round along x (toe at +x), flat underneath.
    rows = [(-0.12, 0, 0), (-0.11, 0.05, 0.045), (-0.04, 0.065, 0.055), (0.06, 0.06, 0.058), (0.12, 0.04, 0.05),
            (0.14, 0, 0)]
    p, i = lathe(smooth_profile(rows))
    p = turn(p, "z", -90)  # the lathe's y axis becomes x
    return clamp_below(p, -0.035), i


def sole():
    p, i = ellipsoid(0.135, 0.02, 0.06, 6)
    return p, i


MESHES = {
    "Torso": torso, "Pelvis": pelvis, "Neck": neck, "Face": face, "Cap": cap, "Brim": brim, "Hair": hair,
    "Eye": eye, "Sleeve": sleeve, "Arm": arm, "Hand": hand, "Thumb": thumb, "Leg": leg, "Shoe": shoe, "Sole": sole,
}


def fitted(positions):
    """The mesh moved and scaled into the unit box, with its real centre and size."""
    lo = [min(p[k] for p in positions) for k in range(3)]
    hi = [max(p[k] for p in positions) for k in range(3)]
    centre = [(lo[k] + hi[k]) / 2 for k in range(3)]
    size = [max(hi[k] - lo[k], 1e-4) for k in range(3)]
    unit = [[(p[k] - centre[k]) / size[k] for k in range(3)] for p in positions]
    return unit, centre, size


def r(v, digits=4):
    v = round(v, digits)
    return 0.0 if v == 0 else v


def build_meshes():
    built = {}
    for name, make in MESHES.items():
        positions, indices = make()
        unit, centre, size = fitted(positions)
        built[name] = {"doc": {"smooth": True, "positions": [r(c) for p in unit for c in p], "indices": indices},
                       "centre": centre, "size": size}
    return built


def material(colour, state, glow=None):
    m = {"color": colour}
    if glow:
        m["emission"] = glow
    m["colors"] = {"_RimColor": state["rim"]}
    return m


def part(name, mesh, meshes, offset, colour, state, glow=None):
    info = meshes[mesh]
    centre = [r(offset[k] + info["centre"][k]) for k in range(3)]
    return {
        "name": name,
        "position": centre,
        "components": [
            {"type": "MeshFilter", "mesh": "Dancer/Mesh/" + mesh, "size": [r(s) for s in info["size"]]},
            {"type": "MeshRenderer", "material": material(colour, state, glow)},
        ],
    }


def joint(name, position, children):
    return {"name": name, "position": [r(v) for v in position], "children": children}


def model(index, meshes):
    st = STATES[index]
    shirt, glow, accent = st["shirt"], st.get("glow"), st["accent"]

    def p(name, mesh, offset, colour, g=None):
        return part(name, mesh, meshes, offset, colour, st, g)

    def arm_parts(side):
        z = -1 if side == "L" else 1
        return [
            p("Shoulder" + side, "Sleeve", (0, 0, 0.008 * z), shirt, glow),
            p("Forearm" + side, "Arm", (0, 0, 0.012 * z), SKIN),
            p("Hand" + side, "Hand", (0.005, -0.6, 0.016 * z), SKIN),
            p("Thumb" + side, "Thumb", (0.05, -0.565, 0.0), SKIN),
        ]

    def leg_parts(side):
        return [
            p("Trouser" + side, "Leg", (0, 0, 0), TROUSERS),
            p("Shoe" + side, "Shoe", (0.035, -0.765, 0), accent),
            p("Sole" + side, "Sole", (0.04, -0.795, 0), SOLE),
        ]

    head = joint("Head", (0, 0.64, 0), [
        p("Face", "Face", (0, 0.0, 0), SKIN),
        p("Hair", "Hair", (-0.05, -0.006, 0), HAIR),
        p("Cap", "Cap", (-0.004, 0.04, 0), accent, glow),
        p("Brim", "Brim", (0.105, 0.045, 0), accent, glow),
        p("EyeL", "Eye", (0.121, 0.0, -0.047), EYES),
        p("EyeR", "Eye", (0.121, 0.0, 0.047), EYES),
    ])
    body = joint("Body", (0, 1.0, 0), [
        p("Shirt", "Torso", (0, 0, 0), shirt, glow),
        p("Waist", "Pelvis", (0, 0, 0), TROUSERS),
        p("Neck", "Neck", (0, 0, 0), SKIN),
        head,
        joint("ArmL", (0, SHOULDER[0], -SHOULDER[1]), arm_parts("L")),
        joint("ArmR", (0, SHOULDER[0], SHOULDER[1]), arm_parts("R")),
    ])
    s = r(st["scale"] * FIGURE_SCALE)
    return {
        "name": "Dancer_State%d" % index,
        "scale": [s, s, s],
        "components": [{"type": "Animator", "controller": "LineDance/Animators/Dancer"}],
        "children": [
            body,
            joint("LegL", (0, HIP_Y, -0.088), leg_parts("L")),
            joint("LegR", (0, HIP_Y, 0.088), leg_parts("R")),
        ],
    }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = Path(sys.argv[1]) / "Dancer"
    (root / "Mesh").mkdir(parents=True, exist_ok=True)
    meshes = build_meshes()
    for name, info in meshes.items():
        doc = info["doc"]
        text = ('{"smooth": true,\n "positions": ' + json.dumps(doc["positions"], separators=(",", ":")) +
                ',\n "indices": ' + json.dumps(doc["indices"], separators=(",", ":")) + "}\n")
        (root / "Mesh" / (name + ".mesh.json")).write_text(text)
    for i in range(len(STATES)):
        (root / ("Dancer_State%d.prefab.json" % i)).write_text(json.dumps(model(i, meshes), indent=2) + "\n")


if __name__ == "__main__":
    main()
