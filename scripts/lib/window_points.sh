# Client-area points of the main window's controls, as its form places them, for clicks and drags with
# xdotool --window. The debug panel, when shown, sits at 40, 88.
# GoStopButton's centre: Panel1 begins below the device box and three sliders with their labels
# (38 + 6 * 24), the button's centre is at (128, 36) in it.
go_stop=(128 218)
amplitude_y=70
write_n=(88 116)
write_n_edit=(148 114)
set_rate=(108 148)
set_rate_1k=(108 180)
irq_on=(140 212)
irq_off=(164 212)
status_poll=(196 111)
# A spot of the shown debug panel where no control is: a press there and a drag float the panel.
panel_grip=(178 150)
