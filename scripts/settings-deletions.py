#!/usr/bin/env python3
"""Takes settings out of the settings model's table and the sheet's fill and collect, one at a
time (a row not read, not written or deleted; the value not put in force; a fill or collect line
deleted), rebuilds the settings tests in build/, runs them and prints the tests each change fails.
Every source file is restored after each change. Usage: scripts/settings-deletions.py [place...],
place one of read, write, row, apply, fill, collect."""
import os
import re
import subprocess
import sys

W = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
M='src/settings/settings_model.cpp'; S='src/settings/settings.cpp'
edits=[
 ('read',  'Export/File/Format not read', M, '{"Export", "File", "Format"}, {.readStep = 4}', '{"Export", "File", "Format"}, {}'),
 ('read',  'account IDs not read', M, '{.readStep = step, .fallback = row.idDefault}', '{.fallback = row.idDefault}'),
 ('read',  'Units/KPH not read', M, '{"Units", "KPH"}, {.readStep = 42}', '{"Units", "KPH"}, {}'),
 ('write', 'Export/File/Count not written', M, '{.readStep = 1, .range', '{.readStep = 1, .written = Written::Never, .range'),
 ('write', 'Sensors/Soil/Moisture not written', M, '{.readStep = 34}', '{.readStep = 34, .written = Written::Never}'),
 ('write', 'Twitter StatusType not written', M, '{.readStep = 26}', '{.readStep = 26, .written = Written::Never}'),
 ('write', 'account switches not written', M, '{.readStep = step, .whenPlaced = row.needsPosition}', '{.readStep = step, .written = Written::Never, .whenPlaced = row.needsPosition}'),
 ('row',   'account ID row deleted', M, None, r'\n    rows\.push_back\(Field<QString>\{at\(row\.idKey\),[^;]*?\);(?=\n)'),
 ('apply', 'value not put in force', M, '    a.settings = value;\n', ''),
 ('fill',  'fill: service switches', S, '        c.enable->setChecked(account.enabled);\n', ''),
 ('fill',  'fill: service IDs', S, '        c.id->setText(account.ID);\n', ''),
 ('fill',  'fill: wind units', S, '    rbtn_units_wind[units.kph ? 1 : 0]->setChecked(true);\n', ''),
 ('fill',  'fill: soil moisture switches', S, '        cbox_soil_wet[i]->setChecked(sensors.soilMoisture[i]);\n', ''),
 ('fill',  'fill: service passwords', S, '            c.password->setText(account.password);\n', ''),
 ('fill',  'fill: last updates', S, '            showLastUpdated(c.lastLabel, c.lastTime, account.lastupdated);\n', ''),
 ('collect','collect: service IDs', S, '        account.ID = c.id->text();\n', ''),
 ('collect','collect: service switches', S, '        account.enabled = c.enable->isChecked();\n', ''),
 ('collect','collect: KPH', S, '    value.units.kph = rbtn_units_wind[1]->isChecked();\n', ''),
 ('collect','collect: leaf wetness', S, '        value.sensors.leafWetness[i] = cbox_leaf_wet[i]->isChecked();\n', ''),
 ('collect','collect: CSV header', S, '    value.csvHeader = cbox_CSVHeader->isChecked();\n', ''),
]
only = sys.argv[1:] 
env=dict(os.environ, QT_QPA_PLATFORM='offscreen', CIRRULON_TEST_DATA=W+'/tests/data', CIRRULON_BIN_DIR=W+'/build/bin', TZ='Europe/Berlin', LC_ALL='C.UTF-8')
for place, name, path, old, new in edits:
    if only and place not in only: continue
    p=os.path.join(W,path); orig=open(p).read()
    if old is None:
        s, n = re.subn(new, '', orig, count=1, flags=re.S)
    else:
        n = orig.count(old); s = orig.replace(old, new, 1)
    assert n == 1, (name, n)
    open(p,'w').write(s)
    try:
        b=subprocess.run(['nice','cmake','--build','build','--parallel','4','--target','settings_test_settings_model','settings_test_settings_sheet','app_test_startup_settings'],cwd=W,capture_output=True,text=True)
        if b.returncode: print(f'{place:8} {name}: BUILD FAILED'); continue
        failed=[]
        for t in ['settings_test_settings_model','settings_test_settings_sheet','app_test_startup_settings']:
            r=subprocess.run(['timeout','300','build/tests/'+t],cwd=W,env=env,capture_output=True,text=True)
            failed += re.findall(r'^\[  FAILED  \] (\S+) \(', r.stdout, re.M)
        print(f'{place:8} {name}: fails {", ".join(failed) if failed else "NOTHING"}', flush=True)
    finally:
        open(p,'w').write(orig)
