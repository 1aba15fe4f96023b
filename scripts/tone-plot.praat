# SPDX-FileCopyrightText: 2026 The Lindqua developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Draws the pitch contours of clips side by side, one row per folder, for
# comparing voices by eye:
#   praat --run tone-plot.praat OUT.png "ma1 ma2 ma3 ma4 ma5" FOLDER [FOLDER]
# Each panel shows one clip FOLDER/NAME.wav: pitch (Hz, 60-400 Hz floor and
# ceiling as the judge uses, drawn 60-200) over the clip's time.
form Tone plot
    sentence out tones.png
    sentence names ma1 ma2 ma3 ma4 ma5
    sentence top .
    sentence bottom
endform

rows = 1
if bottom$ <> ""
    rows = 2
endif
names$ = names$ + " "
columns = 0
while index (names$, " ") > 0
    space = index (names$, " ")
    if space > 1
        columns += 1
        name$[columns] = left$ (names$, space - 1)
    endif
    names$ = mid$ (names$, space + 1, 10000)
endwhile
folder$[1] = top$
folder$[2] = bottom$

Erase all
Font size: 10
width = 2.2
height = 2.2
for r to rows
    for c to columns
        Select outer viewport: (c - 1) * width, c * width, (r - 1) * height, r * height
        sound = Read from file: folder$[r] + "/" + name$[c] + ".wav"
        pitch = To Pitch: 0, 60, 400
        Red
        Draw: 0, 0, 60, 200, "yes"
        Black
        # The folder's own name, with no underscore for Praat to read as a subscript.
        label$ = replace_regex$ (folder$[r], "^.*/", "", 1)
        label$ = replace$ (label$, "_", "-", 0)
        Text top: "no", name$[c] + " (" + label$ + ")"
        removeObject: sound, pitch
    endfor
endfor
Select outer viewport: 0, columns * width, 0, rows * height
Save as 300-dpi PNG file: out$
