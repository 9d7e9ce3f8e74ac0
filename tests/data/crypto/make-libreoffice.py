#!/usr/bin/python3
# Saves the test workbook through LibreOffice as .xls with a password (RC4):
#   tests/data/crypto/make-libreoffice.py PLAIN.xlsx OUTDIR
# (runs soffice headless with a profile of its own).
import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


plain, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
profile = tempfile.mkdtemp(prefix="lo-crypto-")
pipe = "crypto%d" % os.getpid()
office = subprocess.Popen(["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
                           "--accept=pipe,name=%s;urp;" % pipe])
try:
    resolver = uno.getComponentContext().ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", uno.getComponentContext())
    for _ in range(120):
        try:
            context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except Exception:
            time.sleep(0.5)
    desktop = None
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(plain), "_blank", 0, (prop("Hidden", True),))
    for name, password in [("lo-secret.xls", "secret"), ("lo-default.xls", "VelvetSweatshop")]:
        doc.storeToURL(uno.systemPathToFileUrl(os.path.join(out, name)),
                       (prop("FilterName", "MS Excel 97"), prop("Password", password)))
    doc.close(True)
finally:
    try:
        desktop.terminate()
    except Exception:
        pass
    try:
        office.wait(timeout=30)
    except subprocess.TimeoutExpired:
        office.kill()
