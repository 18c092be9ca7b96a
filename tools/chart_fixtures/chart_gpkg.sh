# Sourced by the fixture scripts: make_chart_gpkg WORK writes the synthetic
# chart of make_chart_fixture.py as WORK/chart.gpkg, one GeoPackage table a
# layer (the GeoJSON files stay in WORK/geojson). Needs $here, the folder of
# these scripts.
make_chart_gpkg() {
    python3 "$here/make_chart_fixture.py" "$1/geojson"
    for f in "$1"/geojson/*.geojson; do
        ogr2ogr -f GPKG -update -append "$1/chart.gpkg" "$f" -nln "$(basename "$f" .geojson)"
    done
}
