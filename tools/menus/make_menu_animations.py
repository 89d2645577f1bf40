#!/usr/bin/env python3
"""Writes the main menu's animator controllers:

- UI/Menu/Kuvomenu: the ring of four entries (Kuvo, My, Shop, Back). One
  resting state per entry in front ("FrontKuvo" ...) and one turn per
  trigger: a step forwards ("My"), a step backwards ("ReKuvo") or half the
  ring ("SpaceShop"); twelve triggers in all, each ending in the resting
  state of the entry it brings to the front.
- UI/Menu/CarouselCell: the "scroll" state of a carousel cell, sampled by
  the cell's position (0 left edge, 0.5 centre, 1 right edge).
- Dancer/MenuDancer: the menu dancer's idle sway and six dances
  ("dance01" ... "dance06").

    python3 tools/menus/make_menu_animations.py content/Resources
"""
import json
import math
import sys
from pathlib import Path

ENTRIES = ["Kuvo", "My", "Shop", "Back"]

# The ring: an ellipse seen from above and in front; the entry in front is
# at the bottom, largest.
CENTER = (0.0, 30.0)
RADIUS = (300.0, 105.0)


def ring_pose(angle_deg):
    a = math.radians(angle_deg)
    x = CENTER[0] + RADIUS[0] * math.cos(a)
    y = CENTER[1] + RADIUS[1] * math.sin(a)
    s = 0.74 - 0.26 * math.sin(a)  # 1.0 in front, 0.48 at the back
    return [round(x, 2), round(y, 2), 0], [round(s, 4), round(s, 4), 1]


def slot_angle(slot):
    # slot 0 in front (bottom), 1 to the right (next), 2 behind, 3 to the left (previous)
    return -90.0 + 90.0 * slot


def resting_clip(front):
    curves = []
    for e, name in enumerate(ENTRIES):
        pos, scale = ring_pose(slot_angle((e - front) % 4))
        curves.append({"path": name, "property": "localPosition", "keys": [[0, pos], [1, pos]]})
        curves.append({"path": name, "property": "localScale", "keys": [[0, scale], [1, scale]]})
    return {"length": 1.0, "loop": True, "curves": curves}


def turn_clip(src, dst, steps, length):
    """Every entry moves `steps` slots towards the front (negative: backwards)."""
    curves = []
    samples = 8
    for e, name in enumerate(ENTRIES):
        a0 = slot_angle((e - src) % 4)
        # Moving forwards an entry's slot number goes down: its angle falls by 90° a step.
        a1 = a0 - 90.0 * steps
        pos_keys, scale_keys = [], []
        for k in range(samples + 1):
            t = k / samples
            eased = 0.5 - 0.5 * math.cos(math.pi * t)
            pos, scale = ring_pose(a0 + (a1 - a0) * eased)
            pos_keys.append([round(t * length, 4), pos])
            scale_keys.append([round(t * length, 4), scale])
        curves.append({"path": name, "property": "localPosition", "keys": pos_keys})
        curves.append({"path": name, "property": "localScale", "keys": scale_keys})
    return {"length": length, "loop": False, "curves": curves}


def trigger_for(src, dst):
    # The menu's numbering: Kuvo 1, My 2, Shop 3, Back 4.
    step = (src + 1) - (dst + 1)
    if step in (1, -3):
        return "Re" + ENTRIES[dst], -1
    if abs(step) == 2:
        return "Space" + ENTRIES[dst], 2
    return ENTRIES[dst], 1


def kuvomenu():
    states = [{"name": "Front" + n, "clip": resting_clip(i)} for i, n in enumerate(ENTRIES)]
    transitions = []
    for src in range(4):
        for dst in range(4):
            if src == dst:
                continue
            trigger, steps = trigger_for(src, dst)
            states.append({"name": "Turn" + trigger, "clip": turn_clip(src, dst, steps, 0.7 if abs(steps) == 2 else 0.45),
                           "next": "Front" + ENTRIES[dst]})
            transitions.append({"from": "any", "to": "Turn" + trigger, "trigger": trigger})
    return {"layers": [{"name": "Base", "default": "FrontKuvo", "states": states, "transitions": transitions}]}


def carousel_cell():
    keys = [(0.0, -470.0, 0.5), (0.2, -290.0, 0.74), (0.5, 0.0, 1.0), (0.8, 290.0, 0.74), (1.0, 470.0, 0.5)]
    pos = [[t, [x, -abs(t - 0.5) * 50.0, 0]] for t, x, _ in keys]
    scale = [[t, [s, s, 1]] for t, _, s in keys]
    clip = {"length": 1.0, "loop": False,
            "curves": [{"path": "Image", "property": "localPosition", "keys": pos},
                       {"path": "Image", "property": "localScale", "keys": scale}]}
    return {"layers": [{"name": "Base", "default": "scroll", "states": [{"name": "scroll", "clip": clip}]}]}


def menu_dancer():
    def sway(length, amp_body, amp_arm, amp_leg, turn=0.0, hop=0.0, beats=2):
        n = 16
        curves = {k: [] for k in ("body_y", "arm_l", "arm_r", "leg_l", "leg_r", "root_rot")}
        for k in range(n + 1):
            t = k / n
            w = math.sin(2 * math.pi * beats * t)
            # The hop moves the body, not the dancer: the dancer's own place belongs to the menu.
            hop_y = hop * abs(math.sin(2 * math.pi * beats * t))
            curves["body_y"].append([round(t * length, 4), round(1.0 + amp_body * abs(w) + hop_y, 4)])
            curves["arm_l"].append([round(t * length, 4), round(amp_arm * w, 3)])
            curves["arm_r"].append([round(t * length, 4), round(-amp_arm * w, 3)])
            curves["leg_l"].append([round(t * length, 4), round(amp_leg * w, 3)])
            curves["leg_r"].append([round(t * length, 4), round(-amp_leg * w, 3)])
            curves["root_rot"].append([round(t * length, 4), round(90.0 + turn * t, 2)])
        return [
            {"path": "Body", "property": "localPosition.y", "keys": curves["body_y"]},
            {"path": "Body/ArmL", "property": "localEulerAngles.x", "keys": curves["arm_l"]},
            {"path": "Body/ArmR", "property": "localEulerAngles.x", "keys": curves["arm_r"]},
            {"path": "LegL", "property": "localEulerAngles.x", "keys": curves["leg_l"]},
            {"path": "LegR", "property": "localEulerAngles.x", "keys": curves["leg_r"]},
            {"path": "", "property": "localEulerAngles.y", "keys": curves["root_rot"]},
        ]

    # The body bobs only a little: the legs are not its children.
    dances = [
        ("dance01", 1.6, sway(1.6, 0.04, 70, 20, beats=2)),
        ("dance02", 2.0, sway(2.0, 0.03, 150, 10, turn=360.0, beats=2)),
        ("dance03", 1.2, sway(1.2, 0.05, 40, 30, beats=3)),
        ("dance04", 2.4, sway(2.4, 0.03, 110, 35, beats=4)),
        ("dance05", 1.8, sway(1.8, 0.05, 170, 15, turn=-360.0, beats=3)),
        ("dance06", 1.6, sway(1.6, 0.05, 60, 45, beats=2)),
    ]
    states = [{"name": "Idle", "clip": {"length": 1.2, "loop": True, "curves": sway(1.2, 0.03, 12, 4, beats=1)}}]
    transitions = []
    for name, length, curves in dances:
        states.append({"name": name, "clip": {"length": length, "loop": False, "curves": curves}, "next": "Idle"})
        transitions.append({"from": "any", "to": name, "trigger": name, "duration": 0.15})
    return {"layers": [{"name": "Base", "default": "Idle", "states": states, "transitions": transitions}]}


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else "content/Resources")
    out = {
        "UI/Menu/Kuvomenu.controller.json": kuvomenu(),
        "UI/Menu/CarouselCell.controller.json": carousel_cell(),
        "Dancer/MenuDancer.controller.json": menu_dancer(),
    }
    for rel, doc in out.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(json.dumps(doc, indent=1) + "\n")
        print(path)


if __name__ == "__main__":
    main()
