// Prints the reference colour schemes that tests/ui/color_scheme_test.cpp checks
// our own implementation against. Made once; the package is not needed at test time.
//
//   mkdir -p /tmp/mcu && cd /tmp/mcu && npm init -y && \
//     npm install @material/material-color-utilities@0.4.0
//   MCU_DIR=/tmp/mcu node make_scheme_reference.mjs > scheme_reference.json
//
// The package is looked up under MCU_DIR (default /tmp/mcu) so that nothing of it
// has to sit in the repository.
import {readFileSync} from 'node:fs';
import {register} from 'node:module';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

// Release 0.4.0 has a few relative imports without the ".js" that Node's ES module
// loader insists on; this hook adds it (needs Node 20.6 or later).
const hook = `export async function resolve(specifier, ctx, next) {
  try { return await next(specifier, ctx); } catch (e) {
    if (e.code === 'ERR_MODULE_NOT_FOUND' && specifier.startsWith('.') && !specifier.endsWith('.js'))
      return next(specifier + '.js', ctx);
    throw e;
  }
}`;
register('data:text/javascript,' + encodeURIComponent(hook));

const dir = process.env.MCU_DIR || '/tmp/mcu';
const pkgDir = path.join(dir, 'node_modules', '@material', 'material-color-utilities');
const pkgJson = JSON.parse(readFileSync(path.join(pkgDir, 'package.json'), 'utf8'));
const mcu = await import(pathToFileURL(path.join(pkgDir, 'index.js')).href);
const {Hct, SchemeTonalSpot, argbFromHex, hexFromArgb} = mcu;

const seeds = [
  '#1E88E5', '#6750A4', '#B3261E', '#00FF00', '#000000', '#FFFFFF', '#123456',
  '#FF9800', '#8BC34A', '#F8BBD0', '#7F7F7F'
];

const roles = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
  'background', 'onBackground', 'surface', 'onSurface', 'surfaceVariant',
  'onSurfaceVariant', 'surfaceDim', 'surfaceBright', 'surfaceContainerLowest',
  'surfaceContainerLow', 'surfaceContainer', 'surfaceContainerHigh',
  'surfaceContainerHighest', 'inverseSurface', 'inverseOnSurface', 'inversePrimary',
  'outline', 'outlineVariant', 'shadow', 'scrim', 'surfaceTint',
  'primaryFixed', 'primaryFixedDim', 'onPrimaryFixed', 'onPrimaryFixedVariant',
  'secondaryFixed', 'secondaryFixedDim', 'onSecondaryFixed', 'onSecondaryFixedVariant',
  'tertiaryFixed', 'tertiaryFixedDim', 'onTertiaryFixed', 'onTertiaryFixedVariant'
];

const out = {
  generator: `@material/material-color-utilities ${pkgJson.version}, SchemeTonalSpot, ` +
      'default colour roles',
  schemes: []
};
// Standard contrast for every seed; the other contrast levels for a few, since
// they are the ones that move tones away from their defaults.
const cases = seeds.map(seed => [seed, 0]);
for (const seed of ['#1E88E5', '#6750A4', '#00FF00', '#FFFFFF']) {
  for (const contrast of [-1, -0.5, 0.5, 1]) cases.push([seed, contrast]);
}

for (const [seed, contrast] of cases) {
  for (const dark of [false, true]) {
    const scheme = new SchemeTonalSpot(Hct.fromInt(argbFromHex(seed)), dark, contrast);
    const colors = {};
    for (const role of roles) {
      const argb = scheme[role];
      if (typeof argb !== 'number') throw new Error(`no role ${role}`);
      colors[role] = hexFromArgb(argb).toUpperCase();
    }
    out.schemes.push({seed: seed.toUpperCase(), dark, contrast, colors});
  }
}
// One scheme a line keeps the file small and its diffs readable.
process.stdout.write(`{"generator": ${JSON.stringify(out.generator)},\n"schemes": [\n` +
    out.schemes.map(s => JSON.stringify(s)).join(',\n') + '\n]}\n');
